/*
 * Registers the main window's class, creates the window and runs its message loop until the quit
 * message arrives. The command-line tail travels through the creation parameter to WM_CREATE, so
 * the engine is started inside CreateWindowExA, before the window is shown.
 */
#include "app/startup.h"

#include <commctrl.h>

#include "app/app_state.h"
#include "app/main_window.h"
#include "app/resource.h"

ATOM RegisterMainWndClass(HINSTANCE hInstance, HICON *phIcon) {
    WNDCLASSA wc = {};
    wc.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
    wc.lpfnWndProc = MainWndProc;
    wc.hInstance = hInstance;
    wc.hIcon = LoadIconA(hInstance, MAKEINTRESOURCEA(IDI_MAINICON));
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszMenuName = MAKEINTRESOURCEA(IDR_MAINMENU);
    wc.lpszClassName = "MainWnd";
    *phIcon = wc.hIcon;
    return RegisterClassA(&wc);
}

int KovApiMain(HINSTANCE hInstance, HINSTANCE, const char *cmdLineTail, int) {
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&icc);
    hInst = hInstance;

    HICON hIcon = nullptr;
    if (RegisterMainWndClass(hInstance, &hIcon) == 0) {
        return 0;
    }

    // May live on the stack: WM_CREATE is handled before CreateWindowExA returns.
    MainCreateData createData = {4, cmdLineTail};
    HWND hWnd = CreateWindowExA(WS_EX_APPWINDOW, "MainWnd", szAppName, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, hInstance,
                                &createData);
    // Also taken when OnCreate returned -1, because the version check or the engine's start
    // failed.
    if (!hWnd) {
        return 0;
    }
    ShowWindow(hWnd, SW_SHOWDEFAULT);
    HACCEL hAccel = LoadAcceleratorsA(hInstance, MAKEINTRESOURCEA(IDR_ACCEL));

    MSG msg = {};
    while (GetMessageA(&msg, nullptr, 0, 0) == 1) {
        // A translated accelerator has already been sent as a command, so dispatching the key as
        // well would handle it twice.
        if (!TranslateAcceleratorA(hWnd, hAccel, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    DestroyIcon(hIcon);
    return static_cast<int>(msg.wParam);
}
