// The ODBC back end: the connection through the Driver Manager, its first lines, its close, and its
// table of functions; its statements, its transaction and its catalog have rooms of their own.
#include "odbc/odbc_backend.h"

#include "core/transaction.h"
#include "odbc/odbc_connection.h"
#include "wide/wide_text.h"

#include <algorithm>

namespace kovsql {
namespace odbc {

namespace {

std::string Info(SQLHDBC dbc, SQLUSMALLINT what) {
    wchar_t text[512] = {};
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(SQLGetInfoW(dbc, what, text, sizeof text, &length))) {
        return "?";
    }
    const std::size_t n = std::min<std::size_t>(
        static_cast<std::size_t>(std::max<SQLSMALLINT>(length, 0)) / sizeof(wchar_t), 511);
    return Narrow(CP_UTF8, text, n);
}

void StartLines(Session &s) {
    const SQLHDBC dbc = Link(s).dbc;
    std::vector<std::string> names;
    const std::size_t tables = TableNames(s, "", names) ? names.size() : 0;
    Out(s, Info(dbc, SQL_DBMS_NAME) + " " + Info(dbc, SQL_DBMS_VER) + " on " + Info(dbc, SQL_SERVER_NAME) +
               ", database " + Info(dbc, SQL_DATABASE_NAME) + ", user " + Info(dbc, SQL_USER_NAME) +
               " (ODBC driver " + Info(dbc, SQL_DRIVER_NAME) + " " + Info(dbc, SQL_DRIVER_VER) +
               "): " + Plural(static_cast<long long>(tables), "table", "tables"));
    Out(s, "End each SQL statement with ';'. SAVE makes the changes durable; .help lists the commands.");
    Side(s, "Connected, saved");
}

void Release(OdbcConnection *link) {
    if (link->connected) {
        SQLDisconnect(link->dbc);
    }
    if (link->dbc != SQL_NULL_HDBC) {
        SQLFreeHandle(SQL_HANDLE_DBC, link->dbc);
    }
    if (link->env != SQL_NULL_HENV) {
        SQLFreeHandle(SQL_HANDLE_ENV, link->env);
    }
    DeleteCriticalSection(&link->guard);
    delete link;
}

bool Close(Connection *connection, std::string &) {
    Release(static_cast<OdbcConnection *>(connection));
    return true;
}

// Called from another thread while a statement runs: the driver cancels it.
void Interrupt(Connection &connection) {
    auto &link = static_cast<OdbcConnection &>(connection);
    EnterCriticalSection(&link.guard);
    if (link.running != SQL_NULL_HSTMT) {
        SQLCancel(link.running);
    }
    LeaveCriticalSection(&link.guard);
}

// The driver asks nothing where it cannot: the Driver Manager has no dialog (unixODBC under Wine).
bool NoDialog(const std::vector<Diagnostic> &records) {
    return std::any_of(records.begin(), records.end(), [](const Diagnostic &d) {
        return d.state == "IM008" || d.state == "HYC00" || d.state == "HY092" || d.state == "HY110" ||
               d.state == "IM007";
    });
}

bool Ready(Session &s) {
    return !Gone(s);
}

// One entry a line, in the order of Backend's members.
// clang-format off
const Backend kOdbcBackend = {
    "The server",
    Prepare,
    Execute,
    Ready,
    false,   // changes are held until SAVE anyway
    InTransaction,
    Savepoint,
    Commit,
    Rollback,
    nullptr, // the server's own error says what stops a commit
    Tables,
    Schema,
    Indexes,
    StartLines,
    Close,
    Interrupt,
    nullptr, // no dot commands of its own
    0,
    nullptr, // no .import yet
};
// clang-format on

} // namespace

Connection *Connect(Session &, const std::string &utf8Connection, const std::string &shownName,
                    void *ownerWindow, std::vector<std::string> &why) {
    auto *link = new OdbcConnection;
    InitializeCriticalSection(&link->guard);
    why.clear();
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &link->env)) ||
        !SQL_SUCCEEDED(
            SQLSetEnvAttr(link->env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0)) ||
        !SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, link->env, &link->dbc))) {
        why.push_back("the ODBC Driver Manager (odbc32.dll) cannot be used");
        Release(link);
        return nullptr;
    }
    SQLSetConnectAttrW(link->dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(15), 0);
    const std::wstring connection = Widen(CP_UTF8, utf8Connection);
    std::wstring completed(2048, L'\0');
    SQLSMALLINT completedLength = 0;
    auto *owner = static_cast<HWND>(ownerWindow);
    SQLRETURN rc = SQLDriverConnectW(link->dbc, owner, Arg(connection), SQL_NTS, &completed[0],
                                     static_cast<SQLSMALLINT>(completed.size()), &completedLength,
                                     owner != nullptr ? SQL_DRIVER_COMPLETE : SQL_DRIVER_NOPROMPT);
    std::vector<Diagnostic> records;
    if (!SQL_SUCCEEDED(rc)) {
        records = Diagnostics(SQL_HANDLE_DBC, link->dbc);
        if (owner != nullptr && NoDialog(records)) {
            rc = SQLDriverConnectW(link->dbc, nullptr, Arg(connection), SQL_NTS, &completed[0],
                                   static_cast<SQLSMALLINT>(completed.size()), &completedLength,
                                   SQL_DRIVER_NOPROMPT);
            records = SQL_SUCCEEDED(rc) ? std::vector<Diagnostic>() : Diagnostics(SQL_HANDLE_DBC, link->dbc);
            if (!SQL_SUCCEEDED(rc)) {
                records.push_back({"IM008",
                                   "No dialog can ask for what the connection string lacks here: give it "
                                   "in the string or in a DSN."});
            }
        }
    }
    // What the driver completed may hold the password: it is never kept.
    SecureZeroMemory(&completed[0], completed.size() * sizeof(wchar_t));
    if (!SQL_SUCCEEDED(rc)) {
        why = DiagnosticLines(records);
        if (why.empty()) {
            why.push_back("Error: the driver did not connect and did not say why.");
        }
        Release(link);
        return nullptr;
    }
    link->connected = true;
    if (!SQL_SUCCEEDED(SQLSetConnectAttrW(link->dbc, SQL_ATTR_AUTOCOMMIT,
                                          reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF),
                                          SQL_IS_UINTEGER))) {
        why = DiagnosticLines(Diagnostics(SQL_HANDLE_DBC, link->dbc));
        why.push_back("Error: the driver cannot hold changes until SAVE (autocommit cannot be turned off).");
        Release(link);
        return nullptr;
    }
    link->savepointSql = CommandSavepointSql(Info(link->dbc, SQL_DBMS_NAME), kCommandSavepoint);
    link->backend = &kOdbcBackend;
    link->shownName = shownName;
    // A character the code page lacks is shown as chr(N), which PostgreSQL reads back.
    link->spelling = CharSpelling::ServerChr;
    return link;
}

} // namespace odbc
} // namespace kovsql
