// The SQLite back end's transaction behind SAVE: the first change after a save begins it, SAVE (COMMIT,
// END) commits it, ROLLBACK discards it; statements that cannot run inside one say so.
#include "sqlite_internal.h"

#include <algorithm>

namespace kovsql {
namespace lite {

bool Run(Session &s, const char *sql) {
    return sqlite3_exec(s.db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

void NoteLostTransaction(Session &s) {
    if (sqlite3_get_autocommit(s.db) && s.unsavedStatements > 0) {
        Out(s,
            "SQLite rolled back the unsaved changes: " + StatementsText(s.unsavedStatements) + " discarded.");
        s.unsavedStatements = 0;
    }
}

bool Unsaved(const Session &s) {
    return s.db != nullptr && !sqlite3_get_autocommit(s.db);
}

bool Save(Session &s) {
    if (sqlite3_get_autocommit(s.db)) {
        Out(s, "Nothing to save.");
        return true;
    }
    if (!Run(s, "COMMIT")) {
        Out(s, std::string("Error: ") + sqlite3_errmsg(s.db));
        NoteLostTransaction(s);
        if (!sqlite3_get_autocommit(s.db)) {
            Out(s, "Not saved: the changes are still unsaved; SAVE again later.");
        }
        return false;
    }
    Out(s, "Saved " + StatementsText(s.unsavedStatements) +
               (s.inMemory ? " (the database is in memory: it ends with the session)." : "."));
    s.unsavedStatements = 0;
    return true;
}

bool Discard(Session &s) {
    if (sqlite3_get_autocommit(s.db)) {
        Out(s, "Nothing to roll back.");
        return true;
    }
    if (!Run(s, "ROLLBACK")) {
        Out(s, std::string("Error: ") + sqlite3_errmsg(s.db));
        return false;
    }
    Out(s, "Rolled back: " + StatementsText(s.unsavedStatements) + " discarded.");
    s.unsavedStatements = 0;
    return true;
}

bool RunStatement(Session &s, sqlite3_stmt *stmt, const std::string &sql, Tally &tally) {
    const std::vector<std::string> words = Words(sql, 8);
    const std::string verb = words.empty() ? "" : words[0];
    if (verb == "COMMIT" || verb == "END") {
        return Save(s);
    }
    if (verb == "ROLLBACK" && std::find(words.begin(), words.end(), "TO") == words.end()) {
        return Discard(s);
    }
    if (verb == "BEGIN" && !sqlite3_get_autocommit(s.db)) {
        Out(s, "A transaction is already open (changes since the last SAVE): BEGIN changes nothing.");
        return true;
    }
    // The first change after a save begins the transaction that SAVE ends. These cannot run inside one.
    const bool outside =
        verb == "VACUUM" || verb == "ATTACH" || verb == "DETACH" || verb == "BEGIN" ||
        (verb == "PRAGMA" && std::find(words.begin(), words.end(), "JOURNAL_MODE") != words.end());
    bool began = false;
    if (sqlite3_get_autocommit(s.db) && !outside && (!sqlite3_stmt_readonly(stmt) || verb == "SAVEPOINT")) {
        if (!Run(s, "BEGIN")) {
            ReportError(s, sql, -1);
            return false;
        }
        began = true;
    }
    if (s.statementStarts) {
        s.statementStarts(sql, sqlite3_stmt_readonly(stmt) == 0, s.unsavedStatements);
    }
    const bool ok = StepStatement(s, stmt, sql, tally, !began);
    if (!ok) {
        const bool stopped = sqlite3_errcode(s.db) == SQLITE_INTERRUPT && StopRequested(s);
        if (began && !sqlite3_get_autocommit(s.db) && s.unsavedStatements == 0) {
            Run(s, "ROLLBACK");
        }
        if (stopped) {
            Out(s, sqlite3_stmt_readonly(stmt)
                       ? "Stopped: the statement did not finish."
                       : "Stopped: the statement did not finish and changed nothing.");
        }
        NoteLostTransaction(s);
    }
    return ok;
}

} // namespace lite
} // namespace kovsql
