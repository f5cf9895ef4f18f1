// The SQLite back end's transaction behind SAVE: the first change after a save begins it, SAVE (COMMIT,
// END) commits it, ROLLBACK discards it; statements that cannot run inside one say so. Each command
// runs inside a savepoint of its own, so that a failed statement undoes all that the command changed.
#include "sqlite_internal.h"

#include <algorithm>

namespace kovsql {
namespace lite {

namespace {

// The command's own savepoint.
const char *const kCommandSavepoint = "kovapi_command";

bool OnlyOwnSavepoints(const Session &s) {
    return std::all_of(s.savepoints.begin(), s.savepoints.end(),
                       [](const Savepoint &p) { return p.name == kCommandSavepoint; });
}

// A transaction that the engine began for a change and that holds none any more (the change changed
// nothing, or was undone) is ended, so that it holds no lock that another program waits for.
void DropEmptyTransaction(Session &s) {
    if (!sqlite3_get_autocommit(s.db) && s.unsavedStatements == 0 && !s.userTransaction &&
        OnlyOwnSavepoints(s) && Run(s, "ROLLBACK")) {
        ForgetTransaction(s);
    }
}

// RELEASE and ROLLBACK TO of the user's savepoints, with the count of what is unsaved kept per savepoint.
bool EndUserSavepoint(Session &s, sqlite3_stmt *stmt, const std::string &sql,
                      const std::vector<std::string> &tokens, Tally &tally) {
    const std::string name = SavepointName(tokens);
    const int at = FindSavepoint(s, name);
    const bool rollback = Upper(tokens[0]) == "ROLLBACK";
    if (rollback) {
        if (sqlite3_step(stmt) != SQLITE_DONE) {
            ReportError(s, sql, -1);
            return false;
        }
    } else if (!StepStatement(s, stmt, sql, tally, true)) {
        return false;
    }
    SavepointEnded(s, at, rollback);
    return true;
}

// The deferred foreign keys that stop a COMMIT: which one, and what to do.
void ExplainForeignKeys(Session &s) {
    std::vector<std::string> broken;
    std::string error;
    Column(s,
           "SELECT c.\"table\" || '(' || group_concat(l.\"from\", ', ') || ') REFERENCES ' || c.parent || "
           "CASE WHEN l.\"to\" IS NULL THEN '' ELSE '(' || group_concat(l.\"to\", ', ') || ')' END || "
           "' in row ' || coalesce(c.rowid, '?') || ' of ' || c.\"table\" || ': it has no parent row' "
           "FROM (SELECT * FROM pragma_foreign_key_check LIMIT 1) AS c, "
           "pragma_foreign_key_list(c.\"table\") AS l WHERE l.id = c.fkid",
           "", broken, error);
    if (!broken.empty() && !broken[0].empty()) {
        Out(s, "The foreign key " + broken[0] + ".");
        Out(s, "Add the parent rows or change those rows (PRAGMA foreign_key_check lists them all), or "
               "ROLLBACK; then SAVE again.");
    }
}

} // namespace

// The command's own savepoint, begun at its first change (with the transaction when none is open).
bool PlaceCommandSavepoint(Session &s) {
    if (s.commandSavepoint >= 0) {
        return true;
    }
    if (sqlite3_get_autocommit(s.db)) {
        if (!Run(s, "BEGIN")) {
            return false;
        }
        ForgetTransaction(s);
    }
    if (!Run(s, (std::string("SAVEPOINT ") + kCommandSavepoint).c_str())) {
        return false;
    }
    s.savepoints.push_back({kCommandSavepoint, s.unsavedStatements});
    s.commandSavepoint = static_cast<int>(s.savepoints.size()) - 1;
    return true;
}

bool Run(Session &s, const char *sql) {
    return sqlite3_exec(s.db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

void ForgetTransaction(Session &s) {
    s.savepoints.clear();
    s.commandSavepoint = -1;
    s.userTransaction = false;
}

void NoteLostTransaction(Session &s) {
    if (sqlite3_get_autocommit(s.db)) {
        if (s.unsavedStatements > 0) {
            Out(s, "SQLite rolled back the unsaved changes: " + StatementsText(s.unsavedStatements) +
                       " discarded.");
        }
        s.unsavedStatements = 0;
        ForgetTransaction(s);
    }
}

bool Unsaved(const Session &s) {
    return s.db != nullptr && !sqlite3_get_autocommit(s.db) && s.unsavedStatements > 0;
}

bool Save(Session &s) {
    if (sqlite3_get_autocommit(s.db) || s.unsavedStatements == 0) {
        // A transaction with nothing in it (the user's BEGIN or savepoints alone) ends all the same.
        if (!sqlite3_get_autocommit(s.db) && Run(s, "COMMIT")) {
            ForgetTransaction(s);
            EndCommandSavepointHere(s);
        }
        Out(s, "Nothing to save.");
        return true;
    }
    ClearFileNote();
    if (!Run(s, "COMMIT")) {
        const bool foreignKey = (sqlite3_errcode(s.db) & 0xFF) == SQLITE_CONSTRAINT;
        Out(s, "Error: " + ErrorMessage(s));
        NoteLostTransaction(s);
        if (!sqlite3_get_autocommit(s.db)) {
            if (foreignKey) {
                ExplainForeignKeys(s);
            }
            Out(s, "Not saved: the changes are still unsaved; SAVE again later.");
        }
        return false;
    }
    Out(s, "Saved " + StatementsText(s.unsavedStatements) +
               (s.inMemory ? " (the database is in memory: it ends with the session)." : "."));
    s.unsavedStatements = 0;
    ForgetTransaction(s);
    EndCommandSavepointHere(s);
    return true;
}

bool Discard(Session &s) {
    if (sqlite3_get_autocommit(s.db)) {
        Out(s, "Nothing to roll back.");
        return true;
    }
    if (!Run(s, "ROLLBACK")) {
        Out(s, "Error: " + ErrorMessage(s));
        return false;
    }
    Out(s, s.unsavedStatements > 0 ? "Rolled back: " + StatementsText(s.unsavedStatements) + " discarded."
                                   : std::string("Rolled back: nothing was unsaved."));
    s.unsavedStatements = 0;
    ForgetTransaction(s);
    EndCommandSavepointHere(s);
    return true;
}

void BeginCommand(Session &s) {
    s.commandSavepoint = -1;
    s.commandSavepointAfter = 0;
}

void EndCommand(Session &s, bool ok) {
    if (s.db == nullptr) {
        return;
    }
    if (sqlite3_get_autocommit(s.db)) {
        ForgetTransaction(s);
        return;
    }
    if (s.commandSavepoint >= 0) {
        const auto index = static_cast<std::size_t>(s.commandSavepoint);
        const int before = s.savepoints[index].unsavedBefore;
        const std::string name = kCommandSavepoint;
        if (!ok && Run(s, ("ROLLBACK TO " + name).c_str()) && Run(s, ("RELEASE " + name).c_str())) {
            const int undone = s.unsavedStatements - before;
            s.unsavedStatements = before;
            s.savepoints.resize(index);
            if (undone > 0) {
                SayCommandUndone(s);
            }
        } else if (ok && index + 1 == s.savepoints.size() && Run(s, ("RELEASE " + name).c_str())) {
            s.savepoints.pop_back();
        }
        // Else the command's savepoint stays under the user's that came after it, which end with it.
        s.commandSavepoint = -1;
    }
    DropEmptyTransaction(s);
}

bool SaveAtClose(Session &s, std::string &why) {
    sqlite3_busy_timeout(s.db, static_cast<int>(s.closeLockSeconds * 1000));
    ClearFileNote();
    const int n = s.unsavedStatements;
    const bool ok = Run(s, "COMMIT");
    if (!ok) {
        why = ErrorMessage(s);
    }
    sqlite3_busy_timeout(s.db, kBusyTimeoutMs);
    if (ok) {
        Out(s, "Saved " + StatementsText(n) + ".");
        s.unsavedStatements = 0;
        ForgetTransaction(s);
    } else {
        NoteLostTransaction(s);
    }
    return ok;
}

bool RunStatement(Session &s, sqlite3_stmt *stmt, const std::string &sql, Tally &tally) {
    const std::vector<std::string> tokens = Tokens(sql, 8);
    const std::string verb = tokens.empty() ? "" : Upper(tokens[0]);
    ClearFileNote();
    if (verb == "COMMIT" || verb == "END") {
        return Save(s);
    }
    if (verb == "ROLLBACK" && !Has(tokens, "TO")) {
        return Discard(s);
    }
    if (verb == "RELEASE" || verb == "ROLLBACK") {
        return EndUserSavepoint(s, stmt, sql, tokens, tally);
    }
    if (verb == "BEGIN" && !sqlite3_get_autocommit(s.db)) {
        Out(s, "A transaction is already open (changes since the last SAVE): BEGIN changes nothing.");
        return true;
    }
    const std::string unsafeMode = verb == "PRAGMA" ? UnsafeJournalMode(tokens) : std::string();
    if (!unsafeMode.empty()) {
        Out(s, "Error: journal mode " + unsafeMode +
                   " is refused: without the journal file on disk, a failed statement or a crash while "
                   "saving can leave the database damaged. The journal mode stays as it is.");
        return false;
    }
    const std::string pragma = verb == "PRAGMA" ? TransactionFreePragma(tokens) : std::string();
    // These cannot run inside the transaction, so they are not part of the command's savepoint either;
    // nor are the pragmas that set or read something of the connection rather than write the file.
    const bool outside = verb == "VACUUM" || verb == "ATTACH" || verb == "DETACH" || verb == "BEGIN" ||
                         (verb == "PRAGMA" && !WritingPragma(tokens));
    if (verb == "ATTACH") {
        const std::string open = SchemaWithFile(s, AttachedName(sql));
        if (!open.empty()) {
            Out(s, "Error: this file is open already, as the database " + open +
                       ": it cannot be attached a second time.");
            return false;
        }
    }
    if (outside) {
        DropEmptyTransaction(s);
        if (!pragma.empty() && !sqlite3_get_autocommit(s.db)) {
            std::string name = pragma;
            std::transform(name.begin(), name.end(), name.begin(), [](char c) {
                return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
            });
            Out(s, "Error: PRAGMA " + name + " changes nothing inside a transaction.");
            Out(s, "This statement cannot run while changes are unsaved: SAVE (or ROLLBACK) first.");
            return false;
        }
    } else if (!sqlite3_stmt_readonly(stmt) || verb == "SAVEPOINT") {
        if (!PlaceCommandSavepoint(s)) {
            ReportError(s, sql, -1);
            return false;
        }
    }
    if (s.statementStarts) {
        s.statementStarts(sql, sqlite3_stmt_readonly(stmt) == 0, s.unsavedStatements);
    }
    const bool wasOpen = !sqlite3_get_autocommit(s.db);
    const int unsavedBefore = s.unsavedStatements;
    const bool ok = StepStatement(s, stmt, sql, tally, true);
    if (!ok) {
        if (sqlite3_errcode(s.db) == SQLITE_INTERRUPT && StopRequested(s)) {
            Out(s, sqlite3_stmt_readonly(stmt)
                       ? "Stopped: the statement did not finish."
                       : "Stopped: the statement did not finish and changed nothing.");
        }
        NoteLostTransaction(s);
        return false;
    }
    if (sqlite3_get_autocommit(s.db) || outside) {
        // It ran outside any transaction (VACUUM, a journal mode), or it only set or read something of
        // the connection: nothing of it is left to save.
        s.unsavedStatements = unsavedBefore;
    }
    if (sqlite3_get_autocommit(s.db)) {
        ForgetTransaction(s);
    } else if (verb == "BEGIN" && !wasOpen) {
        ForgetTransaction(s);
        s.userTransaction = true;
    } else if (verb == "SAVEPOINT") {
        s.savepoints.push_back({SavepointName(tokens), unsavedBefore});
    }
    return true;
}

} // namespace lite
} // namespace kovsql
