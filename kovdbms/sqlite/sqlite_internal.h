// What the SQLite back end's files share: its statements, its transaction behind SAVE, its catalog.
#pragma once

#include "file_output.h"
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

// --- Rows written other than as the pane's table (row_output.cpp) ---

// A statement's rows on their way to the .once file, or to the pane in a .mode other than table.
struct RowOutput {
    bool on = false;
    bool toFile = false;
    OutFile file;
    std::vector<std::string> names; // UTF-8
    long long written = 0;
    ResultRows counted; // rows past the .rows limit in the pane
};

// Starts the rows of a statement that has columns: taken by the .once file waiting (which is then
// used up) or the pane's .mode, else left off (output.on false). False when the file cannot be
// opened, said in the pane.
bool BeginRowOutput(Session &s, sqlite3_stmt *stmt, RowOutput &output);
// The current row; false when no more are wanted (or the file cannot take them).
bool OutputRow(Session &s, RowOutput &output, sqlite3_stmt *stmt);
// Puts the file in its place and says how many rows went where. False when the file failed.
bool EndRowOutput(Session &s, RowOutput &output, Tally &tally);
// A .once waiting when the statement has no rows to give: said, and used up.
void DropOnce(Session &s);

// --- The damaged database that .recover reads (recover_input.cpp) ---

// The name of the file system layer to open it read-only through.
const char *RecoverInputVfs();

// --- SQLite's own extensions (sqlite_extensions.cpp) ---

// Registers them for every connection opened after it.
void RegisterExtensions();

// --- The catalog (sqlite_backend.cpp) ---

// The rows of a query of our own (with arg bound to ?1 unless empty), each the first column's text;
// false with SQLite's message when it fails.
bool Column(Session &s, const char *sql, const std::string &arg, std::vector<std::string> &values,
            std::string &error);

} // namespace lite
} // namespace kovsql
