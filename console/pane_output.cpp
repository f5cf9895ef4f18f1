/*
 * Appends the engine's lines to the output and side windows, both callbacks going through
 * AppendLine, and reacts to a full pane.
 */
#include "console/console_panes.h"

#include <cstring>

#include "app/app_state.h"
#include "engine/engine_control.h"

void AppendLine(HWND hPane, const char *text) {
    const int pos = GetWindowTextLengthA(hPane);
    const std::size_t n = std::strlen(text);
    // A line that cannot get its buffer is dropped.
    TextBuffer line(static_cast<char *>(std::malloc(n + 3)));
    if (!line) {
        return;
    }
    std::memcpy(line.get(), text, n);
    line[n] = '\r';
    line[n + 1] = '\n';
    line[n + 2] = '\0';
    // An empty selection at the end makes EM_REPLACESEL insert there; otherwise it would overwrite
    // whatever the user had selected.
    SendMessageA(hPane, EM_SETSEL, pos, pos);
    // FALSE keeps the insertion out of the control's undo buffer.
    SendMessageA(hPane, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(line.get()));
}

void __stdcall OutputCallback(const char *line) {
    AppendLine(hOutWnd, line);
}

void __stdcall SideCallback(const char *line) {
    AppendLine(hSideWnd, line);
}

void HandlePaneFull(HWND hSender) {
    FailureBeep();
    if (hSender == hOutWnd) {
        SetWindowTextA(hOutWnd, "");
    }
}
