// What the SQLite back end's files share: its statements, its transaction behind SAVE, its catalog.
#pragma once

#include "sqlite_backend.h"

#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

namespace kovsql {
namespace lite {

// A prepared statement, finalized on every path (out of memory among them).
struct Finalize {
    void operator()(sqlite3_stmt *stmt) const {
        sqlite3_finalize(stmt);
    }
};
using Statement = std::unique_ptr<sqlite3_stmt, Finalize>;

// --- Statements (sqlite_statement.cpp) ---

// SQLite's message for the failure, with a mark where SQLite places it (Caret: right under the echo
// only when afterEcho); the hint to save first where SQLite says a statement cannot run inside the
// transaction.
void ReportError(Session &s, const std::string &statement, int offset, bool saveFirstHint = true,
                 bool afterEcho = true);
// Steps a prepared statement to its end, showing its rows as a table. False on failure.
bool StepStatement(Session &s, sqlite3_stmt *stmt, const std::string &sql, Tally &tally, bool saveFirstHint);
// Backend::runStatement.
bool RunNext(Session &s, const std::string &text, std::size_t pos, std::size_t &used, bool &ran,
             Tally &tally);

// --- The transaction behind SAVE (sqlite_transaction.cpp) ---

// Runs SQL of our own (BEGIN, COMMIT, ROLLBACK); true on success.
bool Run(Session &s, const char *sql);
// After a failure SQLite may have rolled back the whole transaction by itself: says so.
void NoteLostTransaction(Session &s);
bool Unsaved(const Session &s);
bool Save(Session &s);
bool Discard(Session &s);
// Runs one prepared statement of the user's text under the transaction model. False on failure.
bool RunStatement(Session &s, sqlite3_stmt *stmt, const std::string &sql, Tally &tally);

// --- The catalog (sqlite_backend.cpp) ---

// The rows of a query of our own (with arg bound to ?1 unless empty), each the first column's text;
// false with SQLite's message when it fails.
bool Column(Session &s, const char *sql, const std::string &arg, std::vector<std::string> &values,
            std::string &error);

} // namespace lite
} // namespace kovsql
