// What the ODBC back end's files share: its connection behind the session's Connection, the driver's
// diagnostics, and statement handles that another thread can cancel.
#pragma once

#include <windows.h>

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include "core/backend.h"
#include "odbc/odbc_text.h"

#include <string>
#include <vector>

namespace kovsql {
namespace odbc {

// The servers whose own answers the engine asks for: what a statement wrote, whether the
// transaction is aborted, the catalog beyond the driver's.
enum class Server { PostgreSQL, MariaDB, Other };

// The connection, and the statement that runs now so that another thread can cancel it.
struct OdbcConnection : Connection {
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    bool connected = false;
    bool lost = false;
    int lostUnsaved = 0; // the statements' changes that went with it, until the side pane has said so
    // A transaction is open on the server: a statement ran since it last ended (autocommit is off, so
    // the driver began one).
    bool open = false;
    CRITICAL_SECTION guard{};
    SQLHSTMT running = SQL_NULL_HSTMT;
    // The statement that the core prepared last, without its ';'.
    std::string prepared;
    // The server's product (SQL_DBMS_NAME) and which of the servers above it is.
    std::string product;
    Server server = Server::Other;
    // The server's count of rows written (PostgreSQL: in this transaction; MariaDB: by this session)
    // when last asked; -1 when it is to be asked again.
    long long written = -1;
    // Where unqualified names are: PostgreSQL's current schema, MariaDB's current database.
    std::string schema;
    std::string catalog;
    // .import's prepared INSERT and its table as the server's SQL names it.
    SQLHSTMT importStmt = SQL_NULL_HSTMT;
    std::string importTable;
};

OdbcConnection &Link(Session &s);

SQLWCHAR *Arg(const std::wstring &w);

// The driver's diagnostic records of a handle.
std::vector<Diagnostic> Diagnostics(SQLSMALLINT type, SQLHANDLE handle);
void WriteLines(Session &s, const std::vector<std::string> &lines);

// Says the driver's diagnostics of a failure; when they (or the driver) say the connection is lost,
// says that too, once: what was not saved is gone with it.
void Fail(Session &s, SQLSMALLINT type, SQLHANDLE handle);
// When the records (or the driver) say that the connection is lost, says so, once.
void NoteLost(Session &s, const std::vector<Diagnostic> &records);
// After the connection is lost, every command says so: true then.
bool Gone(Session &s);
extern const char *const kReconnect;

// A statement handle freed on every path; while it runs, the connection knows it for a cancel.
struct StatementHandle {
    OdbcConnection &link;
    SQLHSTMT h = SQL_NULL_HSTMT;
    explicit StatementHandle(OdbcConnection &l);
    ~StatementHandle();
    StatementHandle(const StatementHandle &) = delete;
    StatementHandle &operator=(const StatementHandle &) = delete;
};

// Reads a value as text; false when the driver fails. null is set for NULL; at most maxUnits UTF-16
// units are read (a longer value's rest is left unread).
bool ReadText(SQLHSTMT h, SQLUSMALLINT col, std::size_t maxUnits, std::string &value, bool &null);

// --- Statements (odbc_statement.cpp) ---
bool Prepare(Session &s, const std::string &text, std::size_t pos, PreparedStatement &statement);
bool Execute(Session &s, const PreparedStatement &statement, Tally &tally, bool &changed);
// Runs a statement of the engine's own, which shows nothing; false with the driver's records when it
// fails.
bool RunOwn(Session &s, const std::string &sql, std::vector<Diagnostic> &records);

// Runs a query of the engine's own and reads the first column of its first row as text; false with
// the driver's records when it fails or gives no row.
bool QueryOwn(Session &s, const std::string &sql, std::string &value, std::vector<Diagnostic> &records);

// --- The transaction behind SAVE (odbc_transaction.cpp) ---
// The server's count of rows written (above); false where the server cannot tell.
bool WrittenCount(Session &s, long long &count);
// Whether the server holds the transaction aborted by a failure (PostgreSQL), so that a COMMIT would
// roll it back.
bool TransactionAborted(Session &s);
bool InTransaction(Session &s);
OwnResult Savepoint(Session &s, kovsql::SavepointStep step, const std::string &name, std::string &error);
bool Commit(Session &s, bool atClose, std::string &why);
bool Rollback(Session &s, bool quiet);
// With nothing to save and no savepoint open, no transaction is left open on the server: it would hold
// its locks (after the catalog's reads, which belong to no change of the user's).
void EndIdleTransaction(Session &s);

// --- The catalog (odbc_catalog.cpp) ---
bool Tables(Session &s, const std::string &pattern, std::vector<std::string> &names);
bool Schema(Session &s, const std::string &name, std::vector<std::string> &statements);
bool Indexes(Session &s, const std::string &table, std::vector<std::string> &lines);
// The table named, or every table and view.
bool TableNames(Session &s, const std::string &name, std::vector<std::string> &names);
// The columns of the table that a dot command's NAME means (exists), and its name with its schema as
// the server's SQL takes it; false when the catalog cannot be read.
bool ColumnNames(Session &s, const std::string &name, bool &exists, std::string &qualified,
                 std::vector<std::string> &columns);

// --- .import (odbc_import.cpp) ---
extern const ImportTarget kOdbcImport;

} // namespace odbc
} // namespace kovsql
