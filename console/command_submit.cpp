#include "console/console_panes.h"

#include <cstring>

#include "app/app_state.h"
#include "console/command_text.h"
#include "engine/engine_control.h"

TextBuffer GetCommandText() {
    const int len = GetWindowTextLengthA(hInpWnd);
    if (len <= 0) {
        return nullptr;
    }
    // A command that cannot get its buffer is ignored.
    TextBuffer text(static_cast<char *>(std::malloc(static_cast<std::size_t>(len) + 1)));
    if (!text) {
        return nullptr;
    }
    int count = GetWindowTextA(hInpWnd, text.get(), len + 1);
    if (count < 0 || count > len) {
        count = 0;
    }
    text[count] = '\0';
    if (IsBlankText(text.get(), static_cast<std::size_t>(count))) {
        return nullptr;
    }
    return text;
}

void RunCommand() {
    // A Run that another program posts while the engine runs the thread's messages: the user cannot
    // have asked for it (the window is disabled), and the engine takes one call at a time.
    if (IsEngineBusy()) {
        return;
    }
    TextBuffer text = GetCommandText();
    if (!text) {
        return;
    }
    RemoveCarriageReturns(text.get(), std::strlen(text.get()));
    if (EngineExec(hMainWnd, text.get()) != 0) {
        SetWindowTextA(hInpWnd, "");
    }
    SetFocus(hInpWnd);
}
