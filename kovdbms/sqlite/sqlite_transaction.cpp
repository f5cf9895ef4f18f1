// The transaction behind SAVE in SQLite's dialect: BEGIN where none is open, SAVEPOINT, ROLLBACK TO
// and RELEASE for the command's own savepoint, COMMIT and ROLLBACK; what stops a COMMIT.
#include "core/dot_commands.h"
#include "core/transaction.h"
#include "sqlite/sqlite_connection.h"

namespace kovsql {
namespace lite {

// The error pointer of sqlite3_exec is left out, so a caller reads the reason from the connection,
// before another call on it replaces that reason.
bool Run(Session &s, const char *sql) {
    return sqlite3_exec(Db(s), sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool InTransaction(Session &s) {
    return !sqlite3_get_autocommit(Db(s));
}

OwnResult Savepoint(Session &s, SavepointStep step, const std::string &name, std::string &error) {
    // Only Place opens a transaction. A SAVEPOINT outside one would start its own, and its RELEASE
    // would then commit; after BEGIN, RELEASE leaves the changes waiting for COMMIT.
    if (step == SavepointStep::Place && sqlite3_get_autocommit(Db(s)) && !Run(s, "BEGIN")) {
        error = ErrorMessage(Db(s));
        return OwnResult::Failed;
    }
    const std::string sql = (step == SavepointStep::Place  ? "SAVEPOINT "
                             : step == SavepointStep::Undo ? "ROLLBACK TO "
                                                           : "RELEASE ") +
                            name;
    if (!Run(s, sql.c_str())) {
        error = ErrorMessage(Db(s));
        // Autocommit back on means that SQLite has ended the whole transaction, the savepoint and
        // the earlier unsaved changes with it.
        return sqlite3_get_autocommit(Db(s)) ? OwnResult::TransactionGone : OwnResult::Failed;
    }
    return OwnResult::Done;
}

bool Commit(Session &s, bool atClose, std::string &why) {
    ClearFileNote();
    if (atClose) {
        // Closing waits for a lock as long as the session says, 2 seconds giving 2000 ms; the
        // usual wait is set again below whether COMMIT worked or not.
        sqlite3_busy_timeout(Db(s), static_cast<int>(s.closeLockSeconds * 1000));
    }
    const bool ok = Run(s, "COMMIT");
    if (!ok) {
        why = ErrorMessage(Db(s));
        Out(s, "Error: " + why);
    }
    if (atClose) {
        sqlite3_busy_timeout(Db(s), kBusyTimeoutMs);
    }
    return ok;
}

bool Rollback(Session &s, bool quiet) {
    if (Run(s, "ROLLBACK")) {
        return true;
    }
    if (!quiet) {
        SayError(s, ErrorMessage(Db(s)));
    }
    return false;
}

// The deferred foreign keys that stop a COMMIT: which one, and what to do.
void ExplainForeignKeys(Session &s) {
    // The low byte is the primary code: an extended 787 (a foreign key) gives 19,
    // SQLITE_CONSTRAINT.
    if ((sqlite3_errcode(Db(s)) & 0xFF) != SQLITE_CONSTRAINT) {
        return;
    }
    std::vector<std::string> broken;
    std::string error;
    Column(Db(s),
           "SELECT c.\"table\" || '(' || group_concat(l.\"from\", ', ') || ') REFERENCES ' || c.parent || "
           "CASE WHEN l.\"to\" IS NULL THEN '' ELSE '(' || group_concat(l.\"to\", ', ') || ')' END || "
           "' in row ' || coalesce(c.rowid, '?') || ' of ' || c.\"table\" || ': it has no parent row' "
           "FROM (SELECT * FROM pragma_foreign_key_check LIMIT 1) AS c, "
           "pragma_foreign_key_list(c.\"table\") AS l WHERE l.id = c.fkid",
           "", broken, error);
    // group_concat without GROUP BY gives one row even when no key is broken, so the text is
    // tested too.
    if (!broken.empty() && !broken[0].empty()) {
        Out(s, "The foreign key " + broken[0] + ".");
        Out(s, "Add the parent rows or change those rows (PRAGMA foreign_key_check lists them all), or "
               "ROLLBACK; then SAVE again.");
    }
}

} // namespace lite
} // namespace kovsql
