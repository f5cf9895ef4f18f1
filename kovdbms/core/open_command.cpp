// .open: another database in place of the open one, which closes as at the console's close.
#include "core/backend.h"
#include "core/command.h"
#include "core/core_commands.h"
#include "core/dot_commands.h"
#include "core/transaction.h"

namespace kovsql {

bool OpenCommand(Session &s, const std::vector<std::string> &words, Tally &) {
    if (!s.openDatabase) {
        return SayError(s, ".open cannot open another database here.");
    }
    if (HasUnsavedChanges(s) && !s.closeAsking) {
        return SayError(s, "changes are unsaved: SAVE or ROLLBACK first, then .open.");
    }
    // The new database is opened first: when it cannot be, the open one stays as it is.
    OpenFailure failure;
    Connection *fresh = s.openDatabase(s, words[1], failure);
    if (fresh == nullptr) {
        Out(s, "Error: cannot open the database " + words[1] + ": " + failure.why +
                   ". The file was not changed, and the open database stays open.");
        if (!failure.salvage.empty()) {
            Out(s, "To salvage what can be read of it: " + failure.salvage + " NEW-FILE");
        }
        return false;
    }
    if (!(s.closeAsking ? s.closeAsking(s) : CloseDatabase(s))) {
        std::string error;
        fresh->backend->close(fresh, error);
        return SayError(s, "the open database cannot be closed, so it stays open.");
    }
    SetConnection(s, fresh);
    WriteStartLines(s);
    return true;
}

} // namespace kovsql
