// What the SQLite back end's files share: its connection behind the session's Connection, its
// statements, its transaction behind SAVE, its catalog, its dot commands.
#pragma once

#include "core/backend.h"
#include "core/row_sink.h"
#include "core/sql_text.h"
#include "sqlite/sqlite_backend.h"

#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

namespace kovsql {
namespace lite {

// A prepared statement, finalized on every path (out of memory among them).
struct FinalizeStatement {
    void operator()(sqlite3_stmt *stmt) const {
        sqlite3_finalize(stmt);
    }
};
using PreparedSql = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;

// A connection to a database file of the engine's own, closed on every path.
struct CloseSqlite {
    void operator()(sqlite3 *db) const {
        sqlite3_close(db);
    }
};
using OwnDb = std::unique_ptr<sqlite3, CloseSqlite>;

// What the progress handler of a connection looks at while SQLite works: the session's stop, and the
// page of rows that waits to be written.
struct StopWatch {
    Session *session = nullptr;
    RowSink *rows = nullptr;
};

// The open database: SQLite's connection, and the statement that the core prepared last. It begins
// with the core's Connection, as SQLite's own files begin with their sqlite3_file.
struct SqliteConnection : Connection {
    sqlite3 *db = nullptr;
    PreparedSql prepared;
    PreparedSql insert; // .import's, while it runs
    StopWatch watch;
};

SqliteConnection &Lite(Session &s);
// The session's connection to SQLite.
sqlite3 *Db(Session &s);

// Looked at every so many virtual machine steps of any statement of a connection of the engine's:
// a due page of rows is written, and a stop that the user asked for ends the statement.
void WatchForStop(sqlite3 *db, StopWatch *watch);

// --- Statements (sqlite_statement.cpp) ---

// SQLite's message for the failure, with a mark where SQLite places it (Caret: right under the echo
// only when afterEcho); the hint to save first where SQLite says a statement cannot run inside the
// transaction.
void ReportError(Session &s, const std::string &statement, int offset, bool afterEcho = true);
// Backend::prepare and Backend::execute.
bool Prepare(Session &s, const std::string &text, std::size_t pos, PreparedStatement &statement);
bool Execute(Session &s, const PreparedStatement &statement, Tally &tally, bool &changed);

// --- The transaction behind SAVE in SQLite's dialect (sqlite_transaction.cpp) ---

// Runs SQL of the engine's own (BEGIN, SAVEPOINT, ...) on the session's connection; true on success.
bool Run(Session &s, const char *sql);
bool InTransaction(Session &s);
OwnResult Savepoint(Session &s, SavepointStep step, const std::string &name, std::string &error);
bool Commit(Session &s, bool atClose, std::string &why);
bool Rollback(Session &s, bool quiet);
void ExplainForeignKeys(Session &s);

// --- What a statement is (sqlite_kinds.cpp) ---

// A pragma that sets something SQLite ignores (or refuses) inside a transaction: its name in upper
// case (FOREIGN_KEYS, JOURNAL_MODE), else empty.
std::string TransactionFreePragma(const std::vector<SqlToken> &tokens);
// PRAGMA journal_mode = MEMORY or OFF: without a journal on disk a failed statement or a crash in a
// save can leave the file damaged. The mode in upper case, else empty.
std::string UnsafeJournalMode(const std::vector<SqlToken> &tokens);
// A pragma that writes to the database file inside the transaction, so that SAVE has it to save.
bool WritingPragma(const std::vector<SqlToken> &tokens);
// The file that ATTACH names when it is written as a string or a bare name; empty for an expression.
std::string AttachedName(const std::string &sql);

// --- The files SQLite opens (sqlite_files.cpp) ---

// Puts the guard over SQLite's default file layer (once): device names are refused, a journal that
// cannot be made is noted.
void InstallFileGuard();
// Forgets what the guard noted; done before each statement.
void ClearFileNote();
// SQLite's message for the last failure of a connection, or the guard's when it refused or saw fail a
// file (UTF-8).
std::string ErrorMessage(sqlite3 *db);
// The database (main, an attached one) that has the named file open, else empty.
std::string SchemaWithFile(Session &s, const std::string &utf8Name);

// --- The catalog (sqlite_backend.cpp) ---

// The rows of a query of our own (with arg bound to ?1 unless empty), each the first column's text;
// false with SQLite's message when it fails.
bool Column(sqlite3 *db, const char *sql, const std::string &arg, std::vector<std::string> &values,
            std::string &error);

// --- The back end's dot commands (sqlite_commands.cpp and the files beside it) ---

extern const DotCommand kSqliteCommands[];
extern const std::size_t kSqliteCommandCount;

// What SQLite does of .import (sqlite_import.cpp).
extern const ImportTarget kSqliteImport;

// A second connection to a database file, without reading its schema (a damaged file opens too),
// watched for the session's stop.
bool OpenSecond(Session &s, const std::string &utf8, int flags, OwnDb &db, StopWatch &watch, std::string &why,
                const char *vfs = nullptr);
// "a" "b" quoted for SQL.
std::string QuotedName(const std::string &name);
// The saved state of the open database: a second connection to its file (the unsaved changes of the
// session's connection are invisible to it), or the session's own connection for a database in
// memory with nothing unsaved. False, said, when there is none.
bool SavedState(Session &s, const char *command, OwnDb &second, StopWatch &watch, sqlite3 *&db);

bool DumpCommand(Session &s, const std::vector<std::string> &words, Tally &tally);
bool BackupCommand(Session &s, const std::vector<std::string> &words, Tally &tally);
bool RecoverCommand(Session &s, const std::vector<std::string> &words, Tally &tally);

// --- The damaged database that .recover reads (recover_input.cpp) ---

// The name of the file system layer to open it read-only through.
const char *RecoverInputVfs();

// --- SQLite's own extensions (sqlite_extensions.cpp) ---

// Registers them for every connection opened after it.
void RegisterExtensions();

} // namespace lite
} // namespace kovsql
