// The smallest window program that the console's start-up is measured against: it registers a
// class, creates a window with one edit control, shows it and runs a message loop.
// With "loads" on its command line it first does the platform work that the console's start
// needs besides: the common controls, the engine library beside it, and the pane font.
#include <windows.h>

#include <commctrl.h>

#include <cstring>

namespace {

LRESULT CALLBACK MinimalWndProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(hWnd, msg, wParam, lParam);
}

// Loaded at run time, so that the plain program does not load the common controls either.
void LoadWhatTheConsoleLoads() {
    if (HMODULE hComCtl = LoadLibraryA("comctl32.dll")) {
        using InitFunction = BOOL(WINAPI *)(const INITCOMMONCONTROLSEX *);
        const auto init = reinterpret_cast<InitFunction>(
            reinterpret_cast<void *>(GetProcAddress(hComCtl, "InitCommonControlsEx")));
        INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_WIN95_CLASSES};
        if (init)
            init(&icc);
    }
    LoadLibraryA("kovdbms.dll");
}

// The console's pane font with no size set in kov.ini.
void SetPaneFont(HWND hEdit) {
    HFONT hFont = CreateFontA(0, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                              CLIP_DEFAULT_PRECIS, PROOF_QUALITY, FIXED_PITCH | FF_DONTCARE, "Courier New");
    SendMessageA(hEdit, WM_SETFONT, reinterpret_cast<WPARAM>(hFont), TRUE);
}

} // namespace

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPSTR cmdLine, int) {
    const bool loads = std::strstr(cmdLine, "loads") != nullptr;
    if (loads)
        LoadWhatTheConsoleLoads();
    WNDCLASSA wc = {};
    wc.lpfnWndProc = MinimalWndProc;
    wc.hInstance = hInstance;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = "KovMinimal";
    if (RegisterClassA(&wc) == 0)
        return 1;
    HWND hWnd = CreateWindowExA(0, "KovMinimal", "Minimal", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                                CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, hInstance, nullptr);
    if (!hWnd)
        return 1;
    HWND hEdit = CreateWindowExA(0, "EDIT", nullptr, WS_CHILD | WS_VISIBLE | WS_BORDER | ES_MULTILINE, 0, 0,
                                 400, 300, hWnd, nullptr, hInstance, nullptr);
    if (loads)
        SetPaneFont(hEdit);
    ShowWindow(hWnd, SW_SHOWDEFAULT);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return static_cast<int>(msg.wParam);
}
