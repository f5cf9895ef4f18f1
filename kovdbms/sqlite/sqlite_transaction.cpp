// The SQLite back end's transaction behind SAVE: the first change after a save begins it, SAVE (COMMIT,
// END) commits it, ROLLBACK discards it; statements that cannot run inside one say so.
#include "sqlite_internal.h"

#include <algorithm>
#include <chrono>

namespace kovsql {
namespace lite {

namespace {

using Clock = std::chrono::steady_clock;

// A statement's progress is looked at this often (virtual machine steps) against its deadline.
constexpr int kProgressSteps = 10000;

struct Deadline {
    Clock::time_point at;
};

int CheckDeadline(void *arg) {
    return Clock::now() > static_cast<Deadline *>(arg)->at ? 1 : 0;
}

} // namespace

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
    Deadline deadline{Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                         std::chrono::duration<double>(s.statementSeconds))};
    // The handler is taken off again on every path: it points at this frame's deadline.
    struct Watch {
        sqlite3 *db;
        Watch(sqlite3 *watched, Deadline *deadline) : db(watched) {
            sqlite3_progress_handler(db, kProgressSteps, CheckDeadline, deadline);
        }
        ~Watch() {
            sqlite3_progress_handler(db, 0, nullptr, nullptr);
        }
        Watch(const Watch &) = delete;
        Watch &operator=(const Watch &) = delete;
    };
    bool ok;
    {
        const Watch watch(s.db, &deadline);
        ok = StepStatement(s, stmt, sql, tally, !began);
    }
    if (!ok) {
        if (sqlite3_errcode(s.db) == SQLITE_INTERRUPT) {
            Out(s, "The statement ran longer than " +
                       std::to_string(static_cast<long long>(s.statementSeconds)) + " s and was stopped.");
        }
        if (began && !sqlite3_get_autocommit(s.db) && s.unsavedStatements == 0) {
            Run(s, "ROLLBACK");
        }
        NoteLostTransaction(s);
    }
    return ok;
}

} // namespace lite
} // namespace kovsql
