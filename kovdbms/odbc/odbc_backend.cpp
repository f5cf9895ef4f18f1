// The ODBC back end: the connection through the Driver Manager, its first lines, its close, and its
// table of functions; its statements, its transaction and its catalog have rooms of their own.
#include "odbc/odbc_backend.h"

#include "core/import.h"
#include "core/sql_text.h"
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

// The server's product and version as the server writes it ("PostgreSQL 15.20"), where it can be
// asked; else as the driver gives it.
std::string ServerVersion(Session &s) {
    OdbcConnection &link = Link(s);
    const std::string query = VersionQuery(link.product);
    std::string answer;
    std::vector<Diagnostic> records;
    if (!query.empty() && !QueryOwn(s, query, answer, records)) {
        answer.clear();
    }
    EndIdleTransaction(s);
    return ServerVersionText(link.product, answer, Info(link.dbc, SQL_DBMS_VER));
}

void StartLines(Session &s) {
    const SQLHDBC dbc = Link(s).dbc;
    std::vector<std::string> names;
    const std::size_t tables = TableNames(s, "", names) ? names.size() : 0;
    Out(s, ServerVersion(s) + " on " + Info(dbc, SQL_SERVER_NAME) + ", database " +
               Info(dbc, SQL_DATABASE_NAME) + ", user " + Info(dbc, SQL_USER_NAME) + " (ODBC driver " +
               Info(dbc, SQL_DRIVER_NAME) + " " + Info(dbc, SQL_DRIVER_VER) +
               "): " + Plural(static_cast<long long>(tables), "table", "tables"));
    Out(s, "End each SQL statement with ';'. SAVE makes the changes durable; .help lists the commands.");
    Side(s, "Connected, saved");
}

void Release(OdbcConnection *link) {
    if (link->importStmt != SQL_NULL_HSTMT) {
        SQLFreeHandle(SQL_HANDLE_STMT, link->importStmt);
    }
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

// "connection lost: 2 statements' changes gone", then "connection lost".
std::string GoneText(Session &s) {
    OdbcConnection &link = Link(s);
    if (!link.lost) {
        return "";
    }
    std::string text = "connection lost";
    if (link.lostUnsaved > 0) {
        text += ": " + StatementsText(link.lostUnsaved) + " gone";
    }
    link.lostUnsaved = 0;
    return text;
}

// The back end's own dot commands: .import into a server's table.
const DotCommand kOdbcCommands[] = {
    kImportCommand,
};

// One entry a line, in the order of Backend's members.
// clang-format off
const Backend kOdbcBackend = {
    "The server",
    Prepare,
    Execute,
    Ready,
    GoneText,
    false,   // changes are held until SAVE anyway
    true,    // every command in a savepoint of its own, reads too
    false,   // a stop undoes the command alone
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
    kOdbcCommands,
    sizeof kOdbcCommands / sizeof kOdbcCommands[0],
    &kOdbcImport,
};
// clang-format on

// A Windows path in the Database= of a driver of the host (the SQLite ODBC driver through unixODBC
// under Wine) names the file as the host names it: such a driver would take "Z:\x\shop.db" for
// the name of a new file in the working folder. Wine's kernel32 gives the host's name; on Windows
// itself, where it is not there, the string stays as it is.
std::string WithHostPath(const std::string &connection) {
    const std::string database = ConnectionValue(connection, "Database");
    if (!IsSqliteDriver(ConnectionValue(connection, "Driver")) || !IsWindowsPath(database)) {
        return connection;
    }
    using UnixFileName = char *(__cdecl *)(const wchar_t *);
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    const auto unixName = kernel == nullptr ? nullptr
                                            : reinterpret_cast<UnixFileName>(reinterpret_cast<void (*)()>(
                                                  GetProcAddress(kernel, "wine_get_unix_file_name")));
    if (unixName == nullptr) {
        return connection;
    }
    char *name = unixName(Widen(CP_UTF8, database).c_str());
    if (name == nullptr) {
        return connection;
    }
    const std::string host = name;
    HeapFree(GetProcessHeap(), 0, name);
    return WithConnectionValue(connection, "Database", host);
}

// Connects with the string, asking through the driver's dialog where one can ask; the string the
// driver completed (it may hold the password) in completed. False with the driver's records.
bool DriverConnect(OdbcConnection *link, const std::string &utf8Connection, HWND owner,
                   std::wstring &completed, std::vector<Diagnostic> &records) {
    const std::wstring connection = Widen(CP_UTF8, utf8Connection);
    completed.assign(2048, L'\0');
    SQLSMALLINT completedLength = 0;
    SQLRETURN rc = SQLDriverConnectW(link->dbc, owner, Arg(connection), SQL_NTS, &completed[0],
                                     static_cast<SQLSMALLINT>(completed.size()), &completedLength,
                                     owner != nullptr ? SQL_DRIVER_COMPLETE : SQL_DRIVER_NOPROMPT);
    records.clear();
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
    const std::size_t length = std::min<std::size_t>(
        static_cast<std::size_t>(std::max<SQLSMALLINT>(completedLength, 0)), completed.size() - 1);
    completed.resize(SQL_SUCCEEDED(rc) ? length : 0);
    return SQL_SUCCEEDED(rc);
}

// The driver's records of a failed connection, with any secret that they repeat of the string masked.
std::vector<std::string> ConnectFailureLines(const std::vector<Diagnostic> &records) {
    std::vector<std::string> lines;
    for (const std::string &line : ErrorLines(records)) {
        lines.push_back(MaskSecrets(line));
    }
    return lines;
}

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
    auto *owner = static_cast<HWND>(ownerWindow);
    std::string connection = WithHostPath(utf8Connection);
    // psqlODBC's own rollback and block fetch are turned off, after the user's keys so that they win:
    // the engine's savepoint and cursor do that work whatever the string says.
    const bool optionsSet = IsPsqlodbc(ConnectionValue(connection, "Driver"));
    if (optionsSet) {
        connection = WithOptionsAfter(connection, kPsqlodbcOptions);
    }
    std::wstring completed;
    std::vector<Diagnostic> records;
    bool connected = DriverConnect(link, connection, owner, completed, records);
    if (connected && !optionsSet && IsPsqlodbc(Info(link->dbc, SQL_DRIVER_NAME))) {
        // A DSN that names psqlODBC: connected again with the options after what the driver completed
        // (nothing is asked a second time).
        SQLDisconnect(link->dbc);
        std::wstring again;
        connected = DriverConnect(
            link, WithOptionsAfter(Narrow(CP_UTF8, completed.data(), completed.size()), kPsqlodbcOptions),
            nullptr, again, records);
        SecureZeroMemory(&again[0], again.size() * sizeof(wchar_t));
    }
    // What the driver completed may hold the password: it is never kept.
    if (!completed.empty()) {
        SecureZeroMemory(&completed[0], completed.size() * sizeof(wchar_t));
    }
    if (!connected) {
        why = ConnectFailureLines(records);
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
        why = ConnectFailureLines(Diagnostics(SQL_HANDLE_DBC, link->dbc));
        why.push_back("Error: the driver cannot hold changes until SAVE (autocommit cannot be turned off).");
        Release(link);
        return nullptr;
    }
    link->product = Info(link->dbc, SQL_DBMS_NAME);
    const std::string product = Upper(link->product);
    link->server =
        product.find("POSTGRES") != std::string::npos ? Server::PostgreSQL
        : product.find("MARIADB") != std::string::npos || product.find("MYSQL") != std::string::npos
            ? Server::MariaDB
            : Server::Other;
    link->backend = &kOdbcBackend;
    link->shownName = shownName;
    // A character the code page lacks is shown as chr(N), which PostgreSQL reads back.
    link->spelling = CharSpelling::ServerChr;
    return link;
}

} // namespace odbc
} // namespace kovsql
