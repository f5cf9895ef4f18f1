// The ODBC back end's statements as the driver takes them, with every result set they give, each row
// through the core's row sink as it is fetched; the driver's diagnostics; what the engine says when the
// server goes away. Text passes as UTF-16 through the wide entry points.
#include "odbc/odbc_connection.h"

#include "core/echo.h"
#include "core/row_sink.h"
#include "core/sql_text.h"
#include "core/transaction.h"
#include "wide/wide_text.h"

#include <algorithm>
#include <chrono>

namespace kovsql {
namespace odbc {

const char *const kReconnect = "Restart KovAPI with the connection string to connect again.";

namespace {

// Values are read in pieces of this many UTF-16 units.
constexpr std::size_t kPiece = 4096;

bool ConnectionDead(const OdbcConnection &link) {
    SQLUINTEGER dead = SQL_CD_FALSE;
    const SQLRETURN rc = SQLGetConnectAttrW(link.dbc, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr);
    return SQL_SUCCEEDED(rc) && dead == SQL_CD_TRUE;
}

} // namespace

OdbcConnection &Link(Session &s) {
    return *static_cast<OdbcConnection *>(s.connection);
}

SQLWCHAR *Arg(const std::wstring &w) {
    return const_cast<SQLWCHAR *>(w.c_str());
}

std::vector<Diagnostic> Diagnostics(SQLSMALLINT type, SQLHANDLE handle) {
    std::vector<Diagnostic> records;
    for (SQLSMALLINT i = 1; i < 64; ++i) {
        SQLWCHAR state[6] = {};
        SQLINTEGER native = 0;
        std::wstring message(1024, L'\0');
        SQLSMALLINT length = 0;
        SQLRETURN rc = SQLGetDiagRecW(type, handle, i, state, &native, &message[0],
                                      static_cast<SQLSMALLINT>(message.size()), &length);
        if (rc == SQL_SUCCESS_WITH_INFO && static_cast<std::size_t>(length) >= message.size()) {
            message.assign(static_cast<std::size_t>(length) + 1, L'\0');
            rc = SQLGetDiagRecW(type, handle, i, state, &native, &message[0],
                                static_cast<SQLSMALLINT>(message.size()), &length);
        }
        if (!SQL_SUCCEEDED(rc)) {
            break;
        }
        const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(length), message.size());
        records.push_back({Narrow(CP_UTF8, state, 5), Narrow(CP_UTF8, message.c_str(), n)});
    }
    return records;
}

void WriteLines(Session &s, const std::vector<std::string> &lines) {
    for (const std::string &line : lines) {
        Out(s, line);
    }
}

void Fail(Session &s, SQLSMALLINT type, SQLHANDLE handle) {
    const std::vector<Diagnostic> records = Diagnostics(type, handle);
    WriteLines(s, ErrorLines(records));
    if (records.empty()) {
        Out(s, "Error: the driver failed without saying why.");
    }
    NoteLost(s, records);
}

void NoteLost(Session &s, const std::vector<Diagnostic> &records) {
    OdbcConnection &link = Link(s);
    if (!link.lost && (ConnectionLost(records) || ConnectionDead(link))) {
        link.lost = true;
        link.open = false;
        link.lostUnsaved = s.tx.unsaved;
        Out(s, "The connection to the server is lost" +
                   (s.tx.unsaved > 0 ? ": " + StatementsText(s.tx.unsaved) + " not saved are gone." : "."));
        Out(s, kReconnect);
        s.tx.unsaved = 0;
        ForgetTransaction(s);
    }
}

bool Gone(Session &s) {
    if (!Link(s).lost) {
        return false;
    }
    Out(s, std::string("Error: the connection to the server is gone. ") + kReconnect);
    return true;
}

StatementHandle::StatementHandle(OdbcConnection &l) : link(l) {
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, link.dbc, &h))) {
        h = SQL_NULL_HSTMT;
    }
    EnterCriticalSection(&link.guard);
    link.running = h;
    LeaveCriticalSection(&link.guard);
}

StatementHandle::~StatementHandle() {
    EnterCriticalSection(&link.guard);
    link.running = SQL_NULL_HSTMT;
    LeaveCriticalSection(&link.guard);
    if (h != SQL_NULL_HSTMT) {
        SQLFreeHandle(SQL_HANDLE_STMT, h);
    }
}

namespace {

// Reads a value of the C type (text of Char units, or bytes) into kept in pieces through a buffer
// that keeps its room, at most maxUnits units of it; the rest is left unread. null is set for NULL;
// false when the driver fails. The driver ends a text's piece with a NUL of one unit.
template <typename Char>
bool ReadPieces(SQLHSTMT h, SQLUSMALLINT col, SQLSMALLINT cType, std::size_t maxUnits,
                std::basic_string<Char> &kept, std::basic_string<Char> &piece, bool &null) {
    const std::size_t terminator = cType == SQL_C_BINARY ? 0 : 1;
    kept.clear();
    null = false;
    piece.assign(std::min(kPiece, maxUnits) + terminator, Char());
    const std::size_t room = piece.size() * sizeof(Char);
    while (kept.size() < maxUnits) {
        SQLLEN got = 0;
        const SQLRETURN rc = SQLGetData(h, col, cType, &piece[0], static_cast<SQLLEN>(room), &got);
        if (rc == SQL_NO_DATA) {
            break;
        }
        if (!SQL_SUCCEEDED(rc)) {
            return false;
        }
        if (got == SQL_NULL_DATA) {
            null = true;
            return true;
        }
        const bool cut =
            got == SQL_NO_TOTAL || static_cast<std::size_t>(got) + terminator * sizeof(Char) > room;
        const std::size_t units =
            cut ? piece.size() - terminator : static_cast<std::size_t>(got) / sizeof(Char);
        kept.append(piece.data(), std::min(units, maxUnits - kept.size()));
        if (!cut) {
            break;
        }
    }
    return true;
}

} // namespace

bool ReadText(SQLHSTMT h, SQLUSMALLINT col, std::size_t maxUnits, std::string &value, bool &null) {
    // The buffers keep their room from value to value: a row's values cost no allocation. The engine
    // runs one call at a time, each on a thread of its own, so they are the process's (not
    // thread_local: a thread-local object with a destructor in a DLL is destroyed under the loader's
    // lock as each engine thread ends; with them, one run in about thirty of the driver hung at the
    // process's exit under load, none since).
    static std::wstring kept;
    static std::wstring piece;
    if (!ReadPieces(h, col, SQL_C_WCHAR, maxUnits, kept, piece, null)) {
        return false;
    }
    if (null) {
        return true;
    }
    // A character cut in half at the end of what was read is left out.
    if (!kept.empty() && kept.back() >= 0xD800 && kept.back() < 0xDC00) {
        kept.pop_back();
    }
    value = Narrow(CP_UTF8, kept.data(), kept.size());
    return true;
}

namespace {

// Reads a binary value, at most maxBytes of it; false when the driver fails.
bool ReadBytes(SQLHSTMT h, SQLUSMALLINT col, std::size_t maxBytes, std::string &bytes, bool &null) {
    std::string piece;
    return ReadPieces(h, col, SQL_C_BINARY, maxBytes, bytes, piece, null);
}

// The UTF-16 units of a text value that the sink needs: each unit is at most three bytes of UTF-8.
std::size_t UnitsWanted(const RowSink &sink) {
    const std::size_t bytes = ValueBytesWanted(sink);
    return bytes == static_cast<std::size_t>(-1) ? bytes : bytes + 1;
}

// The columns of a result as the driver describes them.
struct Columns {
    std::vector<std::string> names;
    std::vector<ValueKind> kinds;
    std::vector<int> types;             // SQL data types
    std::vector<std::string> typeNames; // the server's names of them
};

bool Describe(Session &s, SQLHSTMT h, SQLSMALLINT count, Columns &cols) {
    for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(count); ++c) {
        SQLWCHAR name[256] = {};
        SQLSMALLINT nameLength = 0;
        SQLSMALLINT type = 0;
        SQLULEN size = 0;
        SQLSMALLINT digits = 0;
        SQLSMALLINT nullable = 0;
        if (!SQL_SUCCEEDED(SQLDescribeColW(h, c, name, 256, &nameLength, &type, &size, &digits, &nullable))) {
            Fail(s, SQL_HANDLE_STMT, h);
            return false;
        }
        const std::size_t n =
            std::min<std::size_t>(static_cast<std::size_t>(std::max<SQLSMALLINT>(nameLength, 0)), 255);
        cols.names.push_back(Narrow(CP_UTF8, name, n));
        cols.kinds.push_back(KindOfSqlType(type));
        cols.types.push_back(type);
        SQLWCHAR typeName[128] = {};
        SQLSMALLINT typeLength = 0;
        std::string typeText;
        if (SQL_SUCCEEDED(SQLColAttributeW(h, c, SQL_DESC_TYPE_NAME, typeName, sizeof typeName, &typeLength,
                                           nullptr))) {
            typeText = Narrow(
                CP_UTF8, typeName,
                std::min<std::size_t>(
                    static_cast<std::size_t>(std::max<SQLSMALLINT>(typeLength, 0)) / sizeof(SQLWCHAR), 127));
        }
        cols.typeNames.push_back(typeText);
    }
    return true;
}

// psqlODBC writes booleans as 1 and 0 and uuids in upper case: written as the server writes them.
void AsServerWrites(const OdbcConnection &link, const std::string &typeName, std::string &text) {
    if (link.server != Server::PostgreSQL) {
        return;
    }
    if (typeName == "bool") {
        text = text == "1" ? "t" : text == "0" ? "f" : text;
    } else if (typeName == "uuid") {
        std::transform(text.begin(), text.end(), text.begin(), [](char ch) {
            return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch;
        });
    }
}

// Whether psqlODBC gives a column's values as PostgreSQL writes them (numbers, text); the others
// (dates and times, money, uuid, booleans and the rest) are read as the server's text.
bool ExactFromDriver(int type, const std::string &typeName) {
    switch (type) {
    case SQL_SMALLINT:
    case SQL_INTEGER:
    case SQL_BIGINT:
    case SQL_NUMERIC:
    case SQL_DECIMAL:
    case SQL_REAL:
    case SQL_DOUBLE:
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
        return true;
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR:
        return typeName == "text" || typeName == "varchar" || typeName == "bpchar" || typeName == "char" ||
               typeName == "name";
    default:
        return false;
    }
}

enum class RowsEnd { Done, Failed, Enough };

// The rows of the result on h into the sink, a row at a time as it is fetched, until the result ends,
// the driver fails or a stop comes (said, the rows before it shown), or the sink wants no more;
// fetched counts the rows fetched.
RowsEnd ReadRows(Session &s, SQLHSTMT h, const Columns &cols, RowSink &sink, Tally &tally,
                 long long &fetched) {
    const OdbcConnection &link = Link(s);
    std::vector<std::string> texts(cols.kinds.size());
    std::vector<Value> values(cols.kinds.size());
    SQLRETURN rc;
    while ((rc = SQLFetch(h)) == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) {
        ++fetched;
        if (StopRequested(s)) {
            EndRowsAfterFailure(s, sink, tally);
            Out(s, "Error: interrupted");
            return RowsEnd::Failed;
        }
        if (!WantsRow(s, sink)) {
            if (!CountRow(s, sink)) {
                return RowsEnd::Enough;
            }
            continue;
        }
        for (std::size_t c = 0; c < cols.kinds.size(); ++c) {
            bool null = false;
            const auto col = static_cast<SQLUSMALLINT>(c + 1);
            const bool read = cols.kinds[c] == ValueKind::Binary
                                  ? ReadBytes(h, col, ValueBytesWanted(sink), texts[c], null)
                                  : ReadText(h, col, UnitsWanted(sink), texts[c], null);
            if (!read) {
                EndRowsAfterFailure(s, sink, tally);
                Fail(s, SQL_HANDLE_STMT, h);
                return RowsEnd::Failed;
            }
            if (!null && cols.kinds[c] == ValueKind::Text) {
                AsServerWrites(link, cols.typeNames[c], texts[c]);
            }
            values[c].type = null                                 ? ValueType::Null
                             : cols.kinds[c] == ValueKind::Binary ? ValueType::Blob
                             : cols.kinds[c] == ValueKind::Number ? ValueType::Real
                                                                  : ValueType::Text;
            values[c].data = texts[c].data();
            values[c].size = texts[c].size();
        }
        if (!PutRow(s, sink, values.data())) {
            return RowsEnd::Enough;
        }
    }
    if (rc == SQL_ERROR || rc == SQL_INVALID_HANDLE) {
        EndRowsAfterFailure(s, sink, tally);
        Fail(s, SQL_HANDLE_STMT, h);
        return RowsEnd::Failed;
    }
    return RowsEnd::Done;
}

// One result set through the row sink; false when the driver fails.
bool ShowResult(Session &s, SQLHSTMT h, SQLSMALLINT count, bool readOnly, Tally &tally) {
    Columns cols;
    if (!Describe(s, h, count, cols)) {
        return false;
    }
    RowSink sink;
    if (!BeginRows(s, sink, cols.names, readOnly)) {
        return false;
    }
    long long fetched = 0;
    if (ReadRows(s, h, cols, sink, tally, fetched) == RowsEnd::Failed) {
        return false;
    }
    return EndRows(s, sink, tally);
}

// Runs a statement of the engine's own on the handle; its notices are shown. False when it failed,
// said (with the stop that caused it).
bool RunOnHandle(Session &s, StatementHandle &stmt, const std::string &sql) {
    if (stmt.h == SQL_NULL_HSTMT) {
        Fail(s, SQL_HANDLE_DBC, Link(s).dbc);
        return false;
    }
    const std::wstring text = Widen(CP_UTF8, sql);
    const SQLRETURN rc = SQLExecDirectW(stmt.h, Arg(text), SQL_NTS);
    if (rc == SQL_SUCCESS_WITH_INFO) {
        WriteLines(s, NoticeLines(Diagnostics(SQL_HANDLE_STMT, stmt.h)));
    }
    if (SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA) {
        return true;
    }
    Fail(s, SQL_HANDLE_STMT, stmt.h);
    return false;
}

bool RunShown(Session &s, const std::string &sql) {
    StatementHandle stmt(Link(s));
    return RunOnHandle(s, stmt, sql);
}

// The engine's own cursor of a PostgreSQL query.
const char *const kCursor = "kov_c";

// A PostgreSQL query through a cursor of the engine's own, fetched in blocks of at most kPageRows
// rows: memory stays flat for any number of rows, a stop ends the FETCH that runs (psqlODBC's cancel
// works on a statement that executes, not on its own block fetch), and the values come as the server
// writes them. The first blocks are small and grow while rows come quickly, so that the first rows of
// a slow query show as they come.
bool ShowCursor(Session &s, const std::string &sql, Tally &tally) {
    const std::string declare = std::string("DECLARE ") + kCursor + " NO SCROLL CURSOR FOR ";
    if (!RunShown(s, declare + sql + "\n")) {
        return false;
    }
    Columns cols;
    {
        StatementHandle stmt(Link(s));
        if (!RunOnHandle(s, stmt, std::string("FETCH FORWARD 0 FROM ") + kCursor)) {
            return false;
        }
        SQLSMALLINT count = 0;
        SQLNumResultCols(stmt.h, &count);
        if (!Describe(s, stmt.h, count, cols)) {
            return false;
        }
    }
    std::vector<bool> asText;
    bool recast = false;
    for (std::size_t c = 0; c < cols.types.size(); ++c) {
        // bool's cast to text says true and false; the driver's 1 and 0 are written t and f instead.
        asText.push_back(cols.kinds[c] != ValueKind::Binary && cols.typeNames[c] != "bool");
        recast = recast || !ExactFromDriver(cols.types[c], cols.typeNames[c]);
    }
    if (recast && (!RunShown(s, std::string("CLOSE ") + kCursor) ||
                   !RunShown(s, declare + PostgresTextQuery(sql, asText)))) {
        return false;
    }
    RowSink sink;
    if (!BeginRows(s, sink, cols.names, true)) {
        return false;
    }
    long long block = 1;
    for (;;) {
        if (StopRequested(s)) {
            EndRowsAfterFailure(s, sink, tally);
            Out(s, "Error: interrupted");
            return false;
        }
        const auto began = std::chrono::steady_clock::now();
        StatementHandle stmt(Link(s));
        if (!RunOnHandle(s, stmt, "FETCH FORWARD " + std::to_string(block) + " FROM " + kCursor)) {
            EndRowsAfterFailure(s, sink, tally);
            return false;
        }
        long long fetched = 0;
        const RowsEnd end = ReadRows(s, stmt.h, cols, sink, tally, fetched);
        if (end == RowsEnd::Failed) {
            return false;
        }
        if (end == RowsEnd::Enough || fetched < block) {
            break;
        }
        WriteDuePage(s, sink);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        if (seconds < kPageSeconds / 4) {
            block = std::min<long long>(block * 4, static_cast<long long>(kPageRows));
        } else if (seconds > kPageSeconds) {
            block = std::max<long long>(block / 4, 1);
        }
    }
    std::vector<Diagnostic> ignored;
    RunOwn(s, std::string("CLOSE ") + kCursor, ignored);
    return EndRows(s, sink, tally);
}

// Any other statement, with every result set it gives; rowsChanged adds up what its changes count.
bool RunPlain(Session &s, const std::string &sql, StatementKind kind, Tally &tally, long long &rowsChanged) {
    StatementHandle stmt(Link(s));
    if (stmt.h == SQL_NULL_HSTMT) {
        Fail(s, SQL_HANDLE_DBC, Link(s).dbc);
        return false;
    }
    const std::wstring text = Widen(CP_UTF8, sql);
    SQLRETURN rc = SQLExecDirectW(stmt.h, Arg(text), SQL_NTS);
    bool shown = false;
    while (rc != SQL_NO_DATA || !shown) {
        if (rc == SQL_ERROR || rc == SQL_INVALID_HANDLE) {
            Fail(s, SQL_HANDLE_STMT, stmt.h);
            return false;
        }
        if (rc == SQL_SUCCESS_WITH_INFO) {
            WriteLines(s, NoticeLines(Diagnostics(SQL_HANDLE_STMT, stmt.h)));
        }
        SQLSMALLINT columns = 0;
        SQLLEN rows = 0;
        if (rc != SQL_NO_DATA) {
            SQLNumResultCols(stmt.h, &columns);
            if (!SQL_SUCCEEDED(SQLRowCount(stmt.h, &rows))) {
                rows = 0;
            }
        }
        if (columns > 0 && !ShowResult(s, stmt.h, columns, kind == StatementKind::Read, tally)) {
            return false;
        }
        if (kind == StatementKind::Rows) {
            const long long n = rows > 0 ? static_cast<long long>(rows) : 0;
            rowsChanged += n;
            tally.changed += n;
            Out(s, Plural(n, "row", "rows") + " changed.");
        } else if (columns == 0) {
            Out(s, "Done.");
        }
        shown = true;
        if (StopRequested(s)) {
            Out(s, "Error: interrupted");
            return false;
        }
        rc = SQLMoreResults(stmt.h);
    }
    return true;
}

} // namespace

bool RunOwn(Session &s, const std::string &sql, std::vector<Diagnostic> &records) {
    OdbcConnection &link = Link(s);
    StatementHandle stmt(link);
    if (stmt.h == SQL_NULL_HSTMT) {
        records = Diagnostics(SQL_HANDLE_DBC, link.dbc);
        return false;
    }
    link.open = true;
    const std::wstring text = Widen(CP_UTF8, sql);
    const SQLRETURN rc = SQLExecDirectW(stmt.h, Arg(text), SQL_NTS);
    if (SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA) {
        return true;
    }
    records = Diagnostics(SQL_HANDLE_STMT, stmt.h);
    return false;
}

bool QueryOwn(Session &s, const std::string &sql, std::string &value, std::vector<Diagnostic> &records) {
    OdbcConnection &link = Link(s);
    StatementHandle stmt(link);
    if (stmt.h == SQL_NULL_HSTMT) {
        records = Diagnostics(SQL_HANDLE_DBC, link.dbc);
        return false;
    }
    link.open = true;
    const std::wstring text = Widen(CP_UTF8, sql);
    const SQLRETURN rc = SQLExecDirectW(stmt.h, Arg(text), SQL_NTS);
    bool null = false;
    if (!SQL_SUCCEEDED(rc) || !SQL_SUCCEEDED(SQLFetch(stmt.h)) || !ReadText(stmt.h, 1, kPiece, value, null)) {
        records = Diagnostics(SQL_HANDLE_STMT, stmt.h);
        return false;
    }
    if (null) {
        value.clear();
    }
    return true;
}

bool Prepare(Session &s, const std::string &text, std::size_t pos, PreparedStatement &st) {
    OdbcConnection &link = Link(s);
    st.used = StatementEnd(text, pos) - pos;
    st.text = TrimSql(text.substr(pos, st.used));
    if (OnlyComments(st.text)) {
        st.empty = true;
        return true;
    }
    if (link.lost) {
        Echo(s, st.text);
        Gone(s);
        st.used = text.size() - pos;
        return false;
    }
    std::string sql = st.text;
    while (!sql.empty() && sql.back() == ';') {
        sql = TrimSql(sql.substr(0, sql.size() - 1));
    }
    const ClientCopy copy = ClientCopyOf(sql);
    if (copy != ClientCopy::None) {
        // Sent, it would wait for rows that never come, or send rows that nothing reads.
        Echo(s, st.text);
        Out(s, "Error: " + ClientCopyAdvice(copy));
        return false;
    }
    st.writes = KindOfStatement(sql) != StatementKind::Read;
    st.commits = CommitsByItself(link.product, sql);
    st.outside = st.commits;
    link.prepared = sql;
    return true;
}

bool Execute(Session &s, const PreparedStatement &st, Tally &tally, bool &changed) {
    OdbcConnection &link = Link(s);
    const std::string sql = link.prepared;
    const StatementKind kind = KindOfStatement(sql);
    long long before = link.written;
    const bool counted = before >= 0 || WrittenCount(s, before);
    link.open = true;
    long long rowsChanged = 0;
    const bool ok = link.server == Server::PostgreSQL && PostgresCursorQuery(sql)
                        ? ShowCursor(s, sql, tally)
                        : RunPlain(s, sql, kind, tally, rowsChanged);
    link.written = -1;
    if (!ok) {
        return false;
    }
    if (st.commits) {
        // The server committed the transaction before the statement (and most such statements after
        // it): none is open.
        link.open = false;
    }
    long long after = 0;
    // What the server says it wrote; by the statement's kind only where it cannot tell.
    changed =
        counted && WrittenCount(s, after) ? after != before : kind == StatementKind::Other || rowsChanged > 0;
    return true;
}

} // namespace odbc
} // namespace kovsql
