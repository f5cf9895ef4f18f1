// The engine's question at the console's close, in message boxes owned by the main window: Yes or No to
// saving, then Retry or Cancel when the save fails. What is decided is the core's (CloseDatabase).
#include "core/close_decision.h"
#include "face/face.h"

namespace kovsql {

bool CloseAskingFirst(HWND owner, Session &s) {
    CloseQuestions q;
    q.sessionEnding = GetSystemMetrics(SM_SHUTTINGDOWN) != 0;
    q.askSave = [owner](const std::string &text) {
        return MessageBoxA(owner, text.c_str(), "KovAPI", MB_YESNO | MB_ICONQUESTION) == IDYES;
    };
    q.askRetry = [owner](const std::string &text) {
        return MessageBoxA(owner, text.c_str(), "KovAPI", MB_RETRYCANCEL | MB_ICONWARNING) == IDRETRY;
    };
    return CloseDatabase(s, q);
}

} // namespace kovsql
