// The close of the database at the console's close: unsaved changes in a file are offered for saving
// before they would be discarded; what happens is written as a line before it happens.
#include "core/close_decision.h"

#include "core/command.h"
#include "core/transaction.h"

namespace kovsql {

bool CloseDatabase(Session &s, const CloseQuestions &q) {
    if (s.connection == nullptr || !HasUnsavedChanges(s) || s.connection->temporary) {
        return CloseDatabase(s);
    }
    const std::string unsaved = StatementsText(s.tx.unsaved);
    const std::string name = s.connection->shownName;
    if (q.sessionEnding) {
        Out(s, "Windows is ending the session: " + unsaved + " not saved and discarded.");
        return CloseDatabase(s);
    }
    Out(s, "Closing with " + unsaved + " unsaved: asking whether to save them.");
    if (!q.askSave ||
        !q.askSave(s.panes.codec.fromUtf8("Save the changes to " + name + " before closing?"))) {
        Out(s, "Not saved, as answered: " + unsaved + " discarded.");
        return CloseDatabase(s);
    }
    Out(s, "Saving " + unsaved + " before closing.");
    std::string why;
    while (!SaveAtClose(s, why)) {
        if (!HasUnsavedChanges(s)) { // the database gave them up itself (and said so)
            break;
        }
        const std::string text = "The changes to " + name + " could not be saved: " + why +
                                 ".\n\nRetry to try again, or Cancel to close without saving them.";
        if (!q.askRetry || !q.askRetry(s.panes.codec.fromUtf8(text))) {
            Out(s, "Not saved, as answered: " + StatementsText(s.tx.unsaved) + " discarded.");
            break;
        }
        Out(s, "Saving again.");
    }
    return CloseDatabase(s);
}

} // namespace kovsql
