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
    WriteLines(s, DiagnosticLines(records));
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

bool ReadText(SQLHSTMT h, SQLUSMALLINT col, std::size_t maxUnits, std::string &value, bool &null) {
    std::wstring kept;
    std::wstring piece(std::min(kPiece, maxUnits) + 1, L'\0');
    null = false;
    while (kept.size() < maxUnits) {
        SQLLEN got = 0;
        const SQLRETURN rc = SQLGetData(h, col, SQL_C_WCHAR, &piece[0],
                                        static_cast<SQLLEN>(piece.size() * sizeof(wchar_t)), &got);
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
            got == SQL_NO_TOTAL || static_cast<std::size_t>(got) >= piece.size() * sizeof(wchar_t);
        const std::size_t units = cut ? piece.size() - 1 : static_cast<std::size_t>(got) / sizeof(wchar_t);
        kept.append(piece.data(), std::min(units, maxUnits - kept.size()));
        if (!cut) {
            break;
        }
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
    bytes.clear();
    null = false;
    std::string piece(std::min<std::size_t>(kPiece, maxBytes), '\0');
    while (bytes.size() < maxBytes) {
        SQLLEN got = 0;
        const SQLRETURN rc =
            SQLGetData(h, col, SQL_C_BINARY, &piece[0], static_cast<SQLLEN>(piece.size()), &got);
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
        const bool cut = got == SQL_NO_TOTAL || static_cast<std::size_t>(got) > piece.size();
        const std::size_t n = cut ? piece.size() : static_cast<std::size_t>(got);
        bytes.append(piece.data(), std::min(n, maxBytes - bytes.size()));
        if (!cut) {
            break;
        }
    }
    return true;
}

// The UTF-16 units of a text value that the sink needs: each unit is at most three bytes of UTF-8.
std::size_t UnitsWanted(const RowSink &sink) {
    const std::size_t bytes = ValueBytesWanted(sink);
    return bytes == static_cast<std::size_t>(-1) ? bytes : bytes + 1;
}

// One result set through the row sink, a row at a time as it is fetched; false when the driver fails.
bool ShowResult(Session &s, SQLHSTMT h, SQLSMALLINT columns, bool readOnly, Tally &tally) {
    std::vector<std::string> names;
    std::vector<ValueKind> kinds;
    for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(columns); ++c) {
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
        names.push_back(Narrow(CP_UTF8, name, n));
        kinds.push_back(KindOfSqlType(type));
    }
    RowSink sink;
    if (!BeginRows(s, sink, std::move(names), readOnly)) {
        return false;
    }
    std::vector<std::string> texts(kinds.size());
    std::vector<Value> values(kinds.size());
    SQLRETURN rc;
    while ((rc = SQLFetch(h)) == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) {
        if (!WantsRow(s, sink)) {
            if (!CountRow(s, sink)) {
                break;
            }
            continue;
        }
        for (std::size_t c = 0; c < kinds.size(); ++c) {
            bool null = false;
            const auto col = static_cast<SQLUSMALLINT>(c + 1);
            const bool read = kinds[c] == ValueKind::Binary
                                  ? ReadBytes(h, col, ValueBytesWanted(sink), texts[c], null)
                                  : ReadText(h, col, UnitsWanted(sink), texts[c], null);
            if (!read) {
                EndRowsAfterFailure(s, sink, tally);
                Fail(s, SQL_HANDLE_STMT, h);
                return false;
            }
            values[c].type = null                            ? ValueType::Null
                             : kinds[c] == ValueKind::Binary ? ValueType::Blob
                             : kinds[c] == ValueKind::Number ? ValueType::Real
                                                             : ValueType::Text;
            values[c].data = texts[c].data();
            values[c].size = texts[c].size();
        }
        if (!PutRow(s, sink, values.data())) {
            break;
        }
    }
    if (rc == SQL_ERROR || rc == SQL_INVALID_HANDLE) {
        EndRowsAfterFailure(s, sink, tally);
        Fail(s, SQL_HANDLE_STMT, h);
        return false;
    }
    return EndRows(s, sink, tally);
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
    st.writes = KindOfStatement(sql) != StatementKind::Read;
    link.prepared = sql;
    return true;
}

bool Execute(Session &s, const PreparedStatement &, Tally &tally, bool &changed) {
    OdbcConnection &link = Link(s);
    const std::string sql = link.prepared;
    const StatementKind kind = KindOfStatement(sql);
    StatementHandle stmt(link);
    if (stmt.h == SQL_NULL_HSTMT) {
        Fail(s, SQL_HANDLE_DBC, link.dbc);
        return false;
    }
    link.open = true;
    const std::wstring text = Widen(CP_UTF8, sql);
    SQLRETURN rc = SQLExecDirectW(stmt.h, Arg(text), SQL_NTS);
    long long rowsChanged = 0;
    bool shown = false;
    while (rc != SQL_NO_DATA || !shown) {
        if (rc == SQL_ERROR || rc == SQL_INVALID_HANDLE) {
            Fail(s, SQL_HANDLE_STMT, stmt.h);
            return false;
        }
        if (rc == SQL_SUCCESS_WITH_INFO) {
            WriteLines(s, DiagnosticLines(Diagnostics(SQL_HANDLE_STMT, stmt.h), "Note"));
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
        rc = SQLMoreResults(stmt.h);
    }
    changed = kind == StatementKind::Other || rowsChanged > 0;
    return true;
}

} // namespace odbc
} // namespace kovsql
