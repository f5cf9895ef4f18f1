// The close of the database at the console's close: unsaved changes in a file are offered for saving
// before they would be discarded; what happens is written as a line before it happens.
#include "core/close_decision.h"

#include "core/backend.h"
#include "core/command.h"
#include "core/transaction.h"

namespace kovsql {

namespace {

// Closes the database once a line has said that the unsaved changes are discarded: the close says it
// no more.
bool CloseDiscardingSaid(Session &s) {
    s.tx.unsaved = 0;
    return CloseDatabase(s);
}

} // namespace

std::string SaveLostText(const std::string &file, const std::string &database, const std::string &why,
                         int unsaved) {
    return "The changes to " + file + " could not be saved: " + why + ".\n\n" + database +
           " rolled back the unsaved changes: " + StatementsText(unsaved) + " are lost.";
}

bool CloseDatabase(Session &s, const CloseQuestions &q) {
    if (s.connection == nullptr || !HasUnsavedChanges(s) || s.connection->temporary) {
        return CloseDatabase(s);
    }
    const int count = s.tx.unsaved;
    const std::string unsaved = StatementsText(count);
    const std::string name = s.connection->shownName;
    const Codec &codec = s.panes.codec;
    if (q.sessionEnding) {
        Out(s, "Windows is ending the session: " + unsaved + " not saved and discarded.");
        return CloseDiscardingSaid(s);
    }
    Out(s, "Closing with " + unsaved + " unsaved: asking whether to save them.");
    const std::string question = "Save the changes to " + name + " before closing?\n\n" + unsaved +
                                 " are unsaved: Yes saves them, No discards them.";
    if (!q.askSave || !q.askSave(ConsoleText(question, codec))) {
        Out(s, "Not saved, as answered: " + unsaved + " discarded.");
        return CloseDiscardingSaid(s);
    }
    Out(s, "Saving " + unsaved + " before closing.");
    const std::string database = s.connection->backend->name;
    std::string why;
    while (!SaveAtClose(s, why)) {
        if (!HasUnsavedChanges(s)) {
            // The database gave them up at the failed save (a line has said so); the window that shows
            // the line goes next, so a box says it too.
            if (q.tell) {
                q.tell(ConsoleText(SaveLostText(name, database, why, count), codec));
            }
            break;
        }
        const std::string retry =
            "The changes to " + name + " could not be saved: " + why +
            ".\n\nTry again? Yes tries to save them again; No closes without them, and " +
            StatementsText(s.tx.unsaved) + " are discarded.";
        if (!q.askRetry || !q.askRetry(ConsoleText(retry, codec))) {
            Out(s, "Not saved, as answered: " + StatementsText(s.tx.unsaved) + " discarded.");
            return CloseDiscardingSaid(s);
        }
        Out(s, "Saving again.");
    }
    return CloseDatabase(s);
}

} // namespace kovsql
