// The Stop window: a small window class of the engine's own.
#include "face/stop_window.h"

namespace {

// Shows a small popup over the console with three lines of text and a Stop button, and turns the
// button, Enter, Esc and the close box into a call of one handler. ShowStopWindow registers the
// class, keeps the handler in g_onStop and builds the controls; UpdateStopWindow then renews their
// texts by control id. The caller's message loop has to offer its messages to StopWindowMessage
// before dispatching them, or the keys are not handled. A stop request leaves the window standing;
// CloseStopWindow destroys it and drops the handler.
const char kStopClass[] = "KovDBMS_StopWindow";
enum { IDC_STOP_STATEMENT = 101, IDC_STOP_PROGRESS, IDC_STOP_COST, IDC_STOP_BUTTON };

constexpr int kWidth = 460;
constexpr int kHeight = 170;

// One handler for the whole module, so only one Stop window can be served at a time.
StopHandler g_onStop = nullptr;

HINSTANCE ThisModule() {
    HMODULE module = nullptr;
    // Looked up by an address inside this module, since a null name would give the program's
    // handle instead of the DLL's. The reference count is left alone, so nothing has to be
    // released.
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&ThisModule), &module);
    return module;
}

void OnStopCommand(int id) {
    // IDOK and IDCANCEL are accepted beside the button's own id because IsDialogMessageA can turn
    // Enter and Esc into them.
    if ((id == IDC_STOP_BUTTON || id == IDOK || id == IDCANCEL) && g_onStop != nullptr) {
        g_onStop();
    }
}

LRESULT CALLBACK StopWndProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_COMMAND:
        OnStopCommand(LOWORD(wParam));
        return 0;
    case WM_CLOSE: // the frame's close box stops too; the window goes when the command has ended
        OnStopCommand(IDCANCEL);
        return 0;
    case WM_CTLCOLORSTATIC:
        // The text is drawn without a background of its own, over the same face colour as the
        // window; the system owns the returned brush, so it is not deleted.
        SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    default:
        return DefWindowProcA(hWnd, msg, wParam, lParam);
    }
}

bool RegisterStopClass(HINSTANCE module) {
    WNDCLASSA wc = {};
    // The class outlives each window, so a later command finds it here; registering it twice would
    // fail.
    if (GetClassInfoA(module, kStopClass, &wc)) {
        return true;
    }
    wc.lpfnWndProc = StopWndProc;
    wc.hInstance = module;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kStopClass;
    return RegisterClassA(&wc) != 0;
}

HWND Control(HWND parent, const char *cls, const char *text, DWORD style, int id, int x, int y, int w,
             int h) {
    HWND c = CreateWindowExA(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ThisModule(), nullptr);
    SendMessageA(c, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
    return c;
}

// Leaves an unchanged text alone, which spares a repaint at each renewal. Up to 511 bytes can be
// compared; a text of 512 or more is set every time.
void SetTextIfChanged(HWND hWnd, const std::string &text) {
    char now[512] = {};
    GetWindowTextA(hWnd, now, sizeof now);
    if (text.compare(0, sizeof now - 1, now) != 0 || text.size() >= sizeof now) {
        SetWindowTextA(hWnd, text.c_str());
    }
}

// Whether the user works with the console now (and not with another program).
bool ConsoleInFront(HWND hOwner) {
    HWND front = GetForegroundWindow();
    return front != nullptr &&
           (front == hOwner || GetWindowThreadProcessId(front, nullptr) == GetCurrentThreadId());
}

} // namespace

HWND ShowStopWindow(HWND hOwner, const StopView &view, StopHandler onStop) {
    HINSTANCE module = ThisModule();
    if (!RegisterStopClass(module)) {
        return nullptr;
    }
    g_onStop = onStop;
    RECT frame = {0, 0, kWidth, kHeight};
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    // kWidth and kHeight are the client area that the controls are laid out in; the frame is added
    // around it.
    AdjustWindowRectEx(&frame, style, FALSE, WS_EX_DLGMODALFRAME);
    const int w = frame.right - frame.left;
    const int h = frame.bottom - frame.top;
    RECT around = {};
    if (hOwner == nullptr || !GetWindowRect(hOwner, &around)) {
        SystemParametersInfoA(SPI_GETWORKAREA, 0, &around, 0);
    }
    // Centred on the owner: with its edges at 100 and 1100 and w = 466, x is 100 + (1000 - 466) /
    // 2 = 367.
    const int x = around.left + (around.right - around.left - w) / 2;
    const int y = around.top + (around.bottom - around.top - h) / 2;
    HWND hStop =
        CreateWindowExA(WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT, kStopClass, "KovAPI: a command runs",
                        style, x, y, w, h, hOwner, nullptr, module, nullptr);
    if (hStop == nullptr) {
        return nullptr;
    }
    Control(hStop, "STATIC", view.statement.c_str(), SS_LEFT | SS_NOPREFIX, IDC_STOP_STATEMENT, 12, 10,
            kWidth - 24, 64);
    Control(hStop, "STATIC", view.progress.c_str(), SS_LEFT | SS_NOPREFIX, IDC_STOP_PROGRESS, 12, 80,
            kWidth - 24, 20);
    Control(hStop, "STATIC", view.cost.c_str(), SS_LEFT | SS_NOPREFIX, IDC_STOP_COST, 12, 104, kWidth - 130,
            54);
    HWND button = Control(hStop, "BUTTON", "Stop", WS_TABSTOP | BS_DEFPUSHBUTTON, IDC_STOP_BUTTON,
                          kWidth - 108, kHeight - 42, 96, 30);
    // Focus is taken only from the console itself; a user busy in another program keeps the
    // keyboard there.
    if (ConsoleInFront(hOwner)) {
        ShowWindow(hStop, SW_SHOW);
        SetForegroundWindow(hStop);
        SetFocus(button);
    } else {
        ShowWindow(hStop, SW_SHOWNOACTIVATE);
    }
    UpdateWindow(hStop);
    return hStop;
}

void UpdateStopWindow(HWND hStop, const StopView &view) {
    SetTextIfChanged(GetDlgItem(hStop, IDC_STOP_STATEMENT), view.statement);
    SetTextIfChanged(GetDlgItem(hStop, IDC_STOP_PROGRESS), view.progress);
    SetTextIfChanged(GetDlgItem(hStop, IDC_STOP_COST), view.cost);
}

bool StopWindowMessage(HWND hStop, MSG *msg) {
    // Caught before the dialog handling, so both keys stop whichever control has the focus.
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_ESCAPE || msg->wParam == VK_RETURN) &&
        IsStopWindow(hStop, msg->hwnd)) {
        OnStopCommand(IDC_STOP_BUTTON);
        return true;
    }
    return IsDialogMessageA(hStop, msg) != FALSE;
}

bool IsStopWindow(HWND hStop, HWND hWnd) {
    return hStop != nullptr && hWnd != nullptr && (hWnd == hStop || IsChild(hStop, hWnd));
}

void CloseStopWindow(HWND hStop) {
    if (hStop == nullptr) {
        return;
    }
    // An owner that is disabled cannot take the activation back: it is enabled for the moment the
    // window goes, as a dialog box does, and then left as it was.
    HWND hOwner = GetWindow(hStop, GW_OWNER);
    // Read before DestroyWindow, after which the window can no longer be the active one.
    const bool wasActive = GetActiveWindow() == hStop;
    const bool ownerDisabled = hOwner != nullptr && !IsWindowEnabled(hOwner);
    if (wasActive && ownerDisabled) {
        EnableWindow(hOwner, TRUE);
    }
    DestroyWindow(hStop);
    if (wasActive && ownerDisabled) {
        EnableWindow(hOwner, FALSE);
    }
    g_onStop = nullptr;
}
