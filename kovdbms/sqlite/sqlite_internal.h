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
// Backend::beginCommand, endCommand and saveAtClose.
void BeginCommand(Session &s);
void EndCommand(Session &s, bool ok);
bool SaveAtClose(Session &s, std::string &why);
// The transaction is over (saved, rolled back): no savepoints are left.
void ForgetTransaction(Session &s);
// The command's own savepoint, begun at its first change (with the transaction when none is open);
// a change that the engine makes for a command (.import) places it too. False when it cannot begin.
bool PlaceCommandSavepoint(Session &s);
// Runs one prepared statement of the user's text under the transaction model. False on failure.
bool RunStatement(Session &s, sqlite3_stmt *stmt, const std::string &sql, Tally &tally);

// --- Rows written other than as the pane's table (row_output.cpp) ---

// A statement's rows on their way to the .once file, or to the pane in a .mode other than table.
struct RowOutput {
    bool on = false;
    bool toFile = false;
    OutFile file;
    std::vector<std::string> names; // UTF-8
    std::string line;               // the record being written to the file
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
// --- What a statement is (sqlite_kinds.cpp) ---

// The words and names of a statement as written, outside comments, up to max of them: a quoted name or
// string without its quotes (doubled quotes made single), '=' and '(' as tokens of their own.
std::vector<std::string> Tokens(const std::string &sql, std::size_t max);
// Whether one of the tokens is the word (given in upper case), in any case.
bool Has(const std::vector<std::string> &tokens, const char *word);
// The savepoint that a SAVEPOINT, RELEASE or ROLLBACK TO statement names.
std::string SavepointName(const std::vector<std::string> &tokens);
// A pragma that sets something SQLite ignores (or refuses) inside a transaction: its name in upper
// case (FOREIGN_KEYS, JOURNAL_MODE), else empty.
std::string TransactionFreePragma(const std::vector<std::string> &tokens);
// PRAGMA journal_mode = MEMORY or OFF: without a journal on disk a failed statement or a crash in a
// save can leave the file damaged. The mode in upper case, else empty.
std::string UnsafeJournalMode(const std::vector<std::string> &tokens);
// A pragma that writes to the database file inside the transaction, so that SAVE has it to save.
bool WritingPragma(const std::vector<std::string> &tokens);
// The file that ATTACH names when it is written as a string or a bare name; empty for an expression.
std::string AttachedName(const std::string &sql);

// --- The files SQLite opens (sqlite_files.cpp) ---

// Puts the guard over SQLite's default file layer (once): device names are refused, a journal that
// cannot be made is noted.
void InstallFileGuard();
// Forgets what the guard noted; done before each statement.
void ClearFileNote();
// SQLite's message for the last failure, or the guard's when it refused or saw fail a file (UTF-8).
std::string ErrorMessage(Session &s);
// The database (main, an attached one) that has the named file open, else empty.
std::string SchemaWithFile(Session &s, const std::string &utf8Name);

// --- The catalog (sqlite_backend.cpp) ---

// The rows of a query of our own (with arg bound to ?1 unless empty), each the first column's text;
// false with SQLite's message when it fails.
bool Column(Session &s, const char *sql, const std::string &arg, std::vector<std::string> &values,
            std::string &error);

} // namespace lite
} // namespace kovsql
