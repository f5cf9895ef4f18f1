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
// Backend::beginCommand, endCommand and saveAtClose.
void BeginCommand(Session &s);
void EndCommand(Session &s, bool ok);
bool SaveAtClose(Session &s, std::string &why);
// The transaction is over (saved, rolled back): no savepoints are left.
void ForgetTransaction(Session &s);
// Runs one prepared statement of the user's text under the transaction model. False on failure.
bool RunStatement(Session &s, sqlite3_stmt *stmt, const std::string &sql, Tally &tally);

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
