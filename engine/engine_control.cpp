#include "engine/engine_control.h"

#include "app/app_state.h"
#include "console/console_panes.h"
#include "engine/kovdbms.h"

namespace {

// The console's one piece of engine state: what the engine is doing for it now.
enum EngineState { ENGINE_IDLE, ENGINE_BUSY, ENGINE_BUSY_CLOSE_DEFERRED };
EngineState engineState = ENGINE_IDLE;

void BeginEngineCall() {
    engineState = ENGINE_BUSY;
}

// A refused main window (old engine, failed start) has nothing left to close.
void EndEngineCall(HWND hWnd, bool windowLives) {
    const bool closeDeferred = windowLives && engineState == ENGINE_BUSY_CLOSE_DEFERRED;
    engineState = ENGINE_IDLE;
    if (closeDeferred) {
        PostMessageA(hWnd, WM_CLOSE, 0, 0);
    }
}

// Removes the keys and clicks that were queued for one window while the main window was disabled.
void DiscardQueuedInputOf(HWND hWnd) {
    MSG msg;
    while (PeekMessageA(&msg, hWnd, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE | PM_NOYIELD)) {
    }
    while (PeekMessageA(&msg, hWnd, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE | PM_NOYIELD)) {
    }
}

// Input given while the engine ran was meant for a window that took none: it is dropped before the
// main window takes input again, for the main window and its panes. The engine's own windows had
// theirs during the call.
void DiscardQueuedInput(HWND hWnd) {
    if (!IsWindow(hWnd)) {
        return;
    }
    DiscardQueuedInputOf(hWnd);
    for (HWND child = GetWindow(hWnd, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        DiscardQueuedInputOf(child);
    }
}

void ShowEngineError(HWND hWnd, const char *text) {
    MessageBoxA(hWnd, text, szAppName, MB_ICONERROR);
}

} // namespace

bool IsEngineBusy() {
    return engineState != ENGINE_IDLE;
}

void DeferClose() {
    if (engineState == ENGINE_BUSY) {
        engineState = ENGINE_BUSY_CLOSE_DEFERRED;
    }
}

void FailureBeep() {
    Beep(500, 100);
}

bool CheckEngineVersion(HWND hWnd, char (&versionLine)[VERSION_LINE_SIZE]) {
    BeginEngineCall();
    const int version = KovDBMS_VersionNumber();
    const bool passed = version >= MIN_ENGINE_VERSION;
    if (!passed) {
        char text[VERSION_ERROR_SIZE];
        FormatVersionError(version, text);
        ShowEngineError(hWnd, text);
    } else {
        FormatVersionLine(version, versionLine);
    }
    EndEngineCall(hWnd, passed);
    return passed;
}

int EngineInit(HWND hWnd, const char *cmdLineTail) {
    BeginEngineCall();
    EnableWindow(hWnd, FALSE);
    const int result = KovDBMS_Init(hWnd, OutputCallback, SideCallback, cmdLineTail);
    if (result == 0) {
        ShowEngineError(hWnd, "Cannot initialize the DBMS engine");
    }
    DiscardQueuedInput(hWnd);
    EnableWindow(hWnd, TRUE);
    EndEngineCall(hWnd, result != 0);
    return result;
}

int EngineExec(HWND hWnd, const char *command) {
    BeginEngineCall();
    EnableWindow(hWnd, FALSE);
    SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    const int result = KovDBMS_Exec(hWnd, command);
    if (result == 0) {
        FailureBeep();
    }
    SetCursor(LoadCursorA(nullptr, IDC_ARROW));
    DiscardQueuedInput(hWnd);
    EnableWindow(hWnd, TRUE);
    EndEngineCall(hWnd, true);
    return result;
}

int EngineStop(HWND hWnd) {
    BeginEngineCall();
    EnableWindow(hWnd, FALSE);
    const int result = KovDBMS_Stop(hWnd);
    if (result == 0) {
        ShowEngineError(hWnd, "Cannot shutdown the DBMS engine correctly");
    }
    DiscardQueuedInput(hWnd);
    EnableWindow(hWnd, TRUE);
    EndEngineCall(hWnd, true);
    return result;
}
