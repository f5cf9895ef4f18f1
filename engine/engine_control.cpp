#include "engine/engine_control.h"

#include "app/app_state.h"
#include "console/console_panes.h"
#include "engine/kovdbms.h"

namespace {

void ShowEngineError(HWND hWnd, const char *text) {
    MessageBoxA(hWnd, text, szAppName, MB_ICONERROR);
}

} // namespace

void FailureBeep() {
    Beep(500, 100);
}

bool CheckEngineVersion(HWND hWnd, char (&versionLine)[VERSION_LINE_SIZE]) {
    const int version = KovDBMS_VersionNumber();
    if (version < MIN_ENGINE_VERSION) {
        char text[VERSION_ERROR_SIZE];
        FormatVersionError(version, text);
        ShowEngineError(hWnd, text);
        return false;
    }
    FormatVersionLine(version, versionLine);
    return true;
}

int EngineInit(HWND hWnd, const char *cmdLineTail) {
    EnableWindow(hWnd, FALSE);
    const int result = KovDBMS_Init(hWnd, OutputCallback, SideCallback, cmdLineTail);
    if (result == 0)
        ShowEngineError(hWnd, "Cannot initialize the DBMS engine");
    EnableWindow(hWnd, TRUE);
    return result;
}

int EngineExec(HWND hWnd, const char *command) {
    EnableWindow(hWnd, FALSE);
    SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    const int result = KovDBMS_Exec(hWnd, command);
    if (result == 0)
        FailureBeep();
    SetCursor(LoadCursorA(nullptr, IDC_ARROW));
    EnableWindow(hWnd, TRUE);
    return result;
}

int EngineStop(HWND hWnd) {
    EnableWindow(hWnd, FALSE);
    const int result = KovDBMS_Stop(hWnd);
    if (result == 0)
        ShowEngineError(hWnd, "Cannot shutdown the DBMS engine correctly");
    EnableWindow(hWnd, TRUE);
    return result;
}
