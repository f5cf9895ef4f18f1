// The close of the database at the console's close: unsaved changes in a file are offered for saving
// before they would be discarded; what happens is written as a line before it happens.
#include "engine_core.h"

namespace kovsql {

bool CloseDatabase(Session &s, const CloseQuestions &q) {
    if (s.backend == nullptr || !HasUnsavedChanges(s) || s.inMemory || s.backend->saveAtClose == nullptr) {
        return CloseDatabase(s);
    }
    const std::string unsaved = StatementsText(s.unsavedStatements);
    if (q.sessionEnding) {
        Out(s, "Windows is ending the session: " + unsaved + " not saved and discarded.");
        return CloseDatabase(s);
    }
    Out(s, "Closing with " + unsaved + " unsaved: asking whether to save them.");
    if (!q.askSave || !q.askSave("Save the changes to " + s.shownName + " before closing?")) {
        Out(s, "Not saved, as answered: " + unsaved + " discarded.");
        return CloseDatabase(s);
    }
    Out(s, "Saving " + unsaved + " before closing.");
    std::string why;
    while (!s.backend->saveAtClose(s, why)) {
        Out(s, "Error: " + why);
        if (!HasUnsavedChanges(s)) { // SQLite gave them up itself (and said so)
            break;
        }
        const std::string text = "The changes to " + s.shownName +
                                 " could not be saved: " + s.codec.fromUtf8(why) +
                                 ".\n\nRetry to try again, or Cancel to close without saving them.";
        if (!q.askRetry || !q.askRetry(text)) {
            Out(s, "Not saved, as answered: " + StatementsText(s.unsavedStatements) + " discarded.");
            break;
        }
        Out(s, "Saving again.");
    }
    return CloseDatabase(s);
}

} // namespace kovsql
