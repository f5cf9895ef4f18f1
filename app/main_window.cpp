#include "app/main_window.h"

#include "app/app_state.h"
#include "app/resource.h"
#include "console/console_panes.h"
#include "engine/engine_control.h"
#include "settings/settings.h"

namespace {

// Set when the close sequence begins: from then on no request calls the engine again.
bool bClosing = false;

} // namespace

LRESULT OnCreate(HWND hWnd, const char *cmdLineTail) {
    hMainWnd = hWnd;
    bClosing = false;
    char versionLine[VERSION_LINE_SIZE];
    if (!CheckEngineVersion(hWnd, versionLine)) {
        return -1;
    }
    const int points = ReadSettings();
    CreateConsoleFont(hWnd, points);
    CreatePanes(hWnd);
    if (EngineInit(hWnd, cmdLineTail) == 0) {
        return -1;
    }
    AppendLine(hOutWnd, "");
    AppendLine(hOutWnd, "Welcome to KOV API interface!");
    AppendLine(hOutWnd, versionLine);
    return 0;
}

// Nothing cancels a close: the engine saves (when asked to) and stops while the panes still exist.
// A request that comes while the engine is busy is carried out once the engine call has returned.
LRESULT OnClose(HWND hWnd) {
    if (bClosing) {
        return 0;
    }
    if (IsEngineBusy()) {
        DeferClose();
        return 0;
    }
    bClosing = true;
    if (bAutoSave != 0) {
        EngineExec(hMainWnd, "SAVE");
    }
    EngineStop(hWnd);
    DestroyWindow(hWnd);
    if (hFont) {
        DeleteObject(hFont);
    }
    return 0;
}

// The session really ends: the process may be ended once this returns, so the close runs now.
LRESULT OnEndSession(HWND hWnd, bool ending) {
    if (ending) {
        OnClose(hWnd);
    }
    return 0;
}

LRESULT OnCommand(HWND hWnd, WORD id, WORD code, LPARAM lParam) {
    switch (id) {
    case IDM_RUN:
        RunCommand();
        break;
    case IDM_EXIT:
        SendMessageA(hWnd, WM_CLOSE, 0, 0);
        break;
    }
    if (code == EN_MAXTEXT || code == EN_ERRSPACE) {
        HandlePaneFull(reinterpret_cast<HWND>(lParam));
    }
    return 0;
}

LRESULT OnSize(HWND, WORD cx, WORD cy) {
    return LayoutPanes(cx, cy);
}

LRESULT OnSetFocus(HWND) {
    SetFocus(hInpWnd);
    return 0;
}

LRESULT OnPaint(HWND hWnd) {
    PAINTSTRUCT ps;
    BeginPaint(hWnd, &ps);
    EndPaint(hWnd, &ps);
    return 0;
}

LRESULT CALLBACK MainWndProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_CREATE: {
        const auto *cs = reinterpret_cast<const CREATESTRUCTA *>(lParam);
        const auto *data = static_cast<const MainCreateData *>(cs->lpCreateParams);
        return OnCreate(hWnd, data ? data->lpCmdLine : "");
    }
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    case WM_SIZE:
        return OnSize(hWnd, LOWORD(lParam), HIWORD(lParam));
    case WM_SETFOCUS:
        return OnSetFocus(hWnd);
    case WM_PAINT:
        return OnPaint(hWnd);
    case WM_CLOSE:
        return OnClose(hWnd);
    case WM_ENDSESSION:
        return OnEndSession(hWnd, wParam != FALSE);
    case WM_COMMAND:
        return OnCommand(hWnd, LOWORD(wParam), HIWORD(wParam), lParam);
    default:
        return DefWindowProcA(hWnd, msg, wParam, lParam);
    }
}
