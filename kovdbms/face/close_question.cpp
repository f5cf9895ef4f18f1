// The engine's question at the console's close, in message boxes owned by the main window: Yes or No
// to saving, Yes or No to trying again when the save fails, and a box that says what was lost when the
// database gave the changes up by itself. What is decided is the core's (CloseDatabase).
#include "core/close_decision.h"
#include "face/face.h"

namespace kovsql {

namespace {

// A Yes or No box. Only the two buttons answer: Esc, the box's close button and Alt+F4, which Wine
// lets end a Yes/No box, ask again. A box that cannot be shown at all gives unanswered.
bool AskYesNo(HWND owner, const std::string &text, UINT icon, bool unanswered) {
    for (;;) {
        const int answer = MessageBoxA(owner, text.c_str(), "KovAPI", MB_YESNO | icon);
        if (answer == IDYES || answer == IDNO) {
            return answer == IDYES;
        }
        if (answer == 0) {
            return unanswered;
        }
    }
}

} // namespace

bool CloseAskingFirst(HWND owner, Session &s) {
    CloseQuestions q;
    q.sessionEnding = GetSystemMetrics(SM_SHUTTINGDOWN) != 0;
    // When no box can be shown, the changes are saved rather than lost unasked; a save that then fails
    // is not tried again without an answer.
    q.askSave = [owner](const std::string &text) { return AskYesNo(owner, text, MB_ICONQUESTION, true); };
    q.askRetry = [owner](const std::string &text) { return AskYesNo(owner, text, MB_ICONWARNING, false); };
    q.tell = [owner](const std::string &text) {
        MessageBoxA(owner, text.c_str(), "KovAPI", MB_OK | MB_ICONERROR);
    };
    return CloseDatabase(s, q);
}

} // namespace kovsql
