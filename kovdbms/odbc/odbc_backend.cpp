// The ODBC back end: the connection, its statements as the driver takes them with every result set,
// the transaction behind SAVE (autocommit off), the catalog functions behind the dot commands, and
// what the engine says when the server goes away. Text passes as UTF-16 through the wide entry points.
#include <windows.h>

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include "odbc_backend.h"
#include "odbc_text.h"
#include "wide_text.h"

#include <algorithm>
#include <cstdlib>
#include <map>

namespace kovsql {

// The connection, and the statement that runs now so that another thread can cancel it.
struct OdbcLink {
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    bool connected = false;
    bool lost = false;
    CRITICAL_SECTION guard{};
    SQLHSTMT running = SQL_NULL_HSTMT;
    // The command's own savepoint in the server's dialect; off once the server refused one.
    odbc::SavepointSql savepointSql;
    bool savepoints = true;
};

namespace odbc {

namespace {

const char *const kReconnect = "Restart KovAPI with the connection string to connect again.";

// The command's own savepoint.
const char *const kCommandSavepoint = "kovapi_command";

// Values are read in pieces of this many UTF-16 units; the first piece is all a cell can show.
constexpr std::size_t kPiece = kValueCells * 8;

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

bool ConnectionDead(const OdbcLink &link) {
    SQLUINTEGER dead = SQL_CD_FALSE;
    const SQLRETURN rc = SQLGetConnectAttrW(link.dbc, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr);
    return SQL_SUCCEEDED(rc) && dead == SQL_CD_TRUE;
}

void NoteLost(Session &s, const std::vector<Diagnostic> &records);

// The transaction has ended: no savepoint of it is left.
void ForgetTransaction(Session &s) {
    s.savepoints.clear();
    s.commandSavepoint = -1;
}

// Says the driver's diagnostics of a failure; when they (or the driver) say the connection is lost,
// says that too, once: what was not saved is gone with it.
void Fail(Session &s, SQLSMALLINT type, SQLHANDLE handle) {
    const std::vector<Diagnostic> records = Diagnostics(type, handle);
    WriteLines(s, DiagnosticLines(records));
    if (records.empty()) {
        Out(s, "Error: the driver failed without saying why.");
    }
    if (Cancelled(records)) {
        // What the command changed before it is undone with it, where the command has its savepoint.
        const int kept = s.commandSavepoint >= 0
                             ? s.savepoints[static_cast<std::size_t>(s.commandSavepoint)].unsavedBefore
                             : s.unsavedStatements;
        Out(s, kept > 0
                   ? "The statement was stopped; the server keeps " + StatementsText(kept) + ", not saved."
                   : std::string("The statement was stopped; nothing of it is kept."));
    }
    NoteLost(s, records);
}

// When the records (or the driver) say that the connection is lost, says so, once: what was not
// saved is gone with it.
void NoteLost(Session &s, const std::vector<Diagnostic> &records) {
    OdbcLink &link = *s.odbc;
    if (!link.lost && (ConnectionLost(records) || ConnectionDead(link))) {
        link.lost = true;
        Out(s,
            "The connection to the server is lost" +
                (s.unsavedStatements > 0 ? ": " + StatementsText(s.unsavedStatements) + " not saved are gone."
                                         : "."));
        Out(s, kReconnect);
        s.unsavedStatements = 0;
        ForgetTransaction(s);
    }
}

// After the connection is lost, every command says so.
bool Gone(Session &s) {
    if (!s.odbc->lost) {
        return false;
    }
    Out(s, std::string("Error: the connection to the server is gone. ") + kReconnect);
    return true;
}

// A statement handle freed on every path; while it runs, the link knows it for a cancel.
struct Statement {
    OdbcLink &link;
    SQLHSTMT h = SQL_NULL_HSTMT;
    explicit Statement(OdbcLink &l) : link(l) {
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, link.dbc, &h))) {
            h = SQL_NULL_HSTMT;
        }
        EnterCriticalSection(&link.guard);
        link.running = h;
        LeaveCriticalSection(&link.guard);
    }
    ~Statement() {
        EnterCriticalSection(&link.guard);
        link.running = SQL_NULL_HSTMT;
        LeaveCriticalSection(&link.guard);
        if (h != SQL_NULL_HSTMT) {
            SQLFreeHandle(SQL_HANDLE_STMT, h);
        }
    }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
};

// Reads a value as text to its end in pieces; false when the driver fails. null is set for NULL; only
// the first kPiece units are kept, longer tells whether there were more.
bool ReadText(SQLHSTMT h, SQLUSMALLINT col, std::string &value, bool &null, bool &longer) {
    std::wstring piece(kPiece + 1, L'\0');
    std::wstring kept;
    longer = false;
    null = false;
    for (bool first = true;; first = false) {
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
        if (first) {
            kept.assign(piece.data(), units);
        } else {
            longer = longer || units > 0;
        }
        if (!cut) {
            break;
        }
        longer = true;
    }
    // A character cut in half at the end of the piece is left out.
    if (!kept.empty() && kept.back() >= 0xD800 && kept.back() < 0xDC00) {
        kept.pop_back();
    }
    value = Narrow(CP_UTF8, kept.data(), kept.size());
    return true;
}

bool ReadCell(SQLHSTMT h, SQLUSMALLINT col, ValueKind kind, const Codec &codec, Cell &cell) {
    if (kind == ValueKind::Binary) {
        // More bytes than a cell shows: the start and whether there is more is all it needs.
        unsigned char bytes[kValueCells] = {};
        SQLLEN got = 0;
        const SQLRETURN rc = SQLGetData(h, col, SQL_C_BINARY, bytes, sizeof bytes, &got);
        if (rc == SQL_NO_DATA) {
            got = 0;
        } else if (!SQL_SUCCEEDED(rc)) {
            return false;
        }
        if (got == SQL_NULL_DATA) {
            cell = Cell{"NULL", false, true};
            return true;
        }
        const std::size_t n = got == SQL_NO_TOTAL || static_cast<std::size_t>(got) > sizeof bytes
                                  ? sizeof bytes
                                  : static_cast<std::size_t>(got);
        cell = Cell{BlobText(bytes, n, kValueCells), false};
        return true;
    }
    std::string value;
    bool null = false;
    bool longer = false;
    if (!ReadText(h, col, value, null, longer)) {
        return false;
    }
    if (null) {
        cell = Cell{"NULL", false, true};
    } else if (kind == ValueKind::Number) {
        cell = Cell{value, true};
    } else {
        // A longer value's first piece is more than a cell shows: ShownText cuts it with "...".
        cell = Cell{ShownText(value.data(), value.size(), kValueCells, codec), false};
    }
    return true;
}

// One result set to the pane through the core's rows; false when the driver fails.
bool ShowResult(Session &s, SQLHSTMT h, SQLSMALLINT columns, bool readOnly, Tally &tally) {
    ResultRows result;
    result.readOnly = readOnly;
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
        result.names.push_back(CutToCells(ShownName(Narrow(CP_UTF8, name, n)), kValueCells, s.codec));
        kinds.push_back(KindOfSqlType(type));
    }
    SQLRETURN rc;
    while ((rc = SQLFetch(h)) == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) {
        if (WantsRow(s, result)) {
            std::vector<Cell> row(kinds.size());
            for (std::size_t c = 0; c < kinds.size(); ++c) {
                if (!ReadCell(h, static_cast<SQLUSMALLINT>(c + 1), kinds[c], s.codec, row[c])) {
                    Fail(s, SQL_HANDLE_STMT, h);
                    return false;
                }
            }
            result.rows.push_back(std::move(row));
        } else if (!CountRow(s, result)) {
            break;
        }
    }
    if (rc == SQL_ERROR || rc == SQL_INVALID_HANDLE) {
        Fail(s, SQL_HANDLE_STMT, h);
        return false;
    }
    WriteRows(s, result, tally);
    return true;
}

bool EndTransaction(Session &s, SQLSMALLINT how) {
    if (SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, s.odbc->dbc, how))) {
        return true;
    }
    Fail(s, SQL_HANDLE_DBC, s.odbc->dbc);
    return false;
}

// After a commit that failed: the server ends a transaction whose commit fails, so nothing of it is
// kept (a commit again would save nothing and say it saved).
void AfterFailedCommit(Session &s, int unsaved) {
    if (!s.odbc->lost && unsaved > 0) {
        SQLEndTran(SQL_HANDLE_DBC, s.odbc->dbc, SQL_ROLLBACK);
        Out(s, "Not saved: the server refused the changes; " + StatementsText(unsaved) + " discarded.");
        s.unsavedStatements = 0;
    }
    ForgetTransaction(s);
    EndCommandSavepointHere(s);
}

// With nothing to save and no savepoint open, no transaction is left open on the server: it would
// hold its locks.
void EndIdleTransaction(Session &s) {
    if (s.unsavedStatements == 0 && s.savepoints.empty() && !s.odbc->lost) {
        SQLEndTran(SQL_HANDLE_DBC, s.odbc->dbc, SQL_ROLLBACK);
    }
}

// Runs a statement of the engine's own, which shows nothing; false with the driver's records when it
// fails.
bool RunOwn(const Session &s, const std::string &sql, std::vector<Diagnostic> &records) {
    Statement stmt(*s.odbc);
    if (stmt.h == SQL_NULL_HSTMT) {
        records = Diagnostics(SQL_HANDLE_DBC, s.odbc->dbc);
        return false;
    }
    const std::wstring text = Widen(CP_UTF8, sql);
    const SQLRETURN rc = SQLExecDirectW(stmt.h, Arg(text), SQL_NTS);
    if (SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA) {
        return true;
    }
    records = Diagnostics(SQL_HANDLE_STMT, stmt.h);
    return false;
}

// The command's own savepoint, set at its first change. A server that refuses it is told once that
// its commands are not all or nothing, and they run as they come; false only when the connection is
// lost.
bool PlaceCommandSavepoint(Session &s) {
    OdbcLink &link = *s.odbc;
    if (s.commandSavepoint >= 0 || !link.savepoints) {
        return true;
    }
    std::vector<Diagnostic> records;
    if (!RunOwn(s, link.savepointSql.place, records)) {
        NoteLost(s, records);
        if (link.lost) {
            WriteLines(s, DiagnosticLines(records));
            return false;
        }
        link.savepoints = false;
        WriteLines(s, DiagnosticLines(records, "Note"));
        Out(s, "Note: the server takes no savepoint, so commands over this connection are not all or "
               "nothing: a failed statement does not undo the ones before it.");
        return true;
    }
    s.savepoints.push_back({kCommandSavepoint, s.unsavedStatements});
    s.commandSavepoint = static_cast<int>(s.savepoints.size()) - 1;
    return true;
}

void BeginCommand(Session &s) {
    s.commandSavepoint = -1;
    s.commandSavepointAfter = 0;
}

// A command that failed is undone back to its savepoint, which a command that ran is released from
// (unless the user's savepoints came after it: they end with it).
void EndCommand(Session &s, bool ok) {
    OdbcLink *link = s.odbc;
    if (link == nullptr) {
        return;
    }
    if (link->lost) {
        ForgetTransaction(s);
        return;
    }
    if (s.commandSavepoint >= 0) {
        const auto index = static_cast<std::size_t>(s.commandSavepoint);
        const std::string &release = link->savepointSql.release;
        std::vector<Diagnostic> records;
        if (!ok) {
            if (RunOwn(s, link->savepointSql.undo, records) &&
                (release.empty() || RunOwn(s, release, records))) {
                const int undone = s.unsavedStatements - s.savepoints[index].unsavedBefore;
                s.unsavedStatements = s.savepoints[index].unsavedBefore;
                s.savepoints.resize(index);
                if (undone > 0) {
                    SayCommandUndone(s);
                }
            } else if (NoSuchSavepoint(records)) {
                // The driver ended the whole transaction at the failure (psqlODBC's Protocol=7.4-1):
                // nothing unsaved is left, of this command or of the earlier ones.
                Out(s, "The driver rolled back the whole transaction at the failure: " +
                           StatementsText(s.unsavedStatements) + " discarded.");
                s.unsavedStatements = 0;
                ForgetTransaction(s);
            } else {
                WriteLines(s, DiagnosticLines(records));
                NoteLost(s, records);
                if (!link->lost) {
                    Out(s,
                        "The changes of this command could not be undone: they are unsaved with the others; "
                        "ROLLBACK discards them all.");
                }
            }
        } else if (index + 1 == s.savepoints.size() && (release.empty() || RunOwn(s, release, records))) {
            s.savepoints.pop_back();
        }
        s.commandSavepoint = -1;
    }
    EndIdleTransaction(s);
}

// The most recent open savepoint of that name (without case), -1 when none is.
bool Save(Session &s) {
    if (Gone(s)) {
        return false;
    }
    const int n = s.unsavedStatements;
    if (!EndTransaction(s, SQL_COMMIT)) {
        AfterFailedCommit(s, n);
        return false;
    }
    Out(s, n == 0 ? std::string("Nothing to save.") : "Saved " + StatementsText(n) + ".");
    s.unsavedStatements = 0;
    ForgetTransaction(s);
    EndCommandSavepointHere(s);
    return true;
}

// SAVE at close, when the user answered Yes to the question; why is the driver's answer otherwise.
bool SaveAtClose(Session &s, std::string &why) {
    if (s.odbc->lost) {
        why = "the connection to the server is gone";
        return false;
    }
    const int n = s.unsavedStatements;
    if (SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, s.odbc->dbc, SQL_COMMIT))) {
        Out(s, "Saved " + StatementsText(n) + ".");
        s.unsavedStatements = 0;
        ForgetTransaction(s);
        return true;
    }
    const std::vector<Diagnostic> records = Diagnostics(SQL_HANDLE_DBC, s.odbc->dbc);
    why.clear();
    for (const std::string &line : DiagnosticLines(records, "SQLSTATE")) {
        why += (why.empty() ? "" : " ") + TrimSql(line);
    }
    NoteLost(s, records);
    AfterFailedCommit(s, n);
    return false;
}

bool Discard(Session &s) {
    if (Gone(s)) {
        return false;
    }
    const int n = s.unsavedStatements;
    if (!EndTransaction(s, SQL_ROLLBACK)) {
        return false;
    }
    Out(s,
        n == 0 ? std::string("Nothing to roll back.") : "Rolled back: " + StatementsText(n) + " discarded.");
    s.unsavedStatements = 0;
    ForgetTransaction(s);
    EndCommandSavepointHere(s);
    return true;
}

// Runs one statement of the user's text with every result set it gives.
bool Execute(Session &s, const std::string &sql, StatementKind kind, Tally &tally) {
    Statement stmt(*s.odbc);
    if (stmt.h == SQL_NULL_HSTMT) {
        Fail(s, SQL_HANDLE_DBC, s.odbc->dbc);
        return false;
    }
    const std::wstring text = Widen(CP_UTF8, sql);
    SQLRETURN rc = SQLExecDirectW(stmt.h, Arg(text), SQL_NTS);
    long long changed = 0;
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
            changed += n;
            tally.changed += n;
            Out(s, Plural(n, "row", "rows") + " changed.");
        } else if (columns == 0) {
            Out(s, "Done.");
        }
        shown = true;
        rc = SQLMoreResults(stmt.h);
    }
    if (kind == StatementKind::Other || changed > 0) {
        ++s.unsavedStatements;
    }
    return true;
}

// RELEASE and ROLLBACK TO of a savepoint, with the count of what is unsaved kept per savepoint.
bool EndSavepoint(Session &s, const std::string &sql, SavepointStep step, const std::string &name,
                  Tally &tally) {
    const int at = FindSavepoint(s, name);
    if (!Execute(s, sql, StatementKind::Read, tally)) {
        return false;
    }
    SavepointEnded(s, at, step == SavepointStep::RollbackTo);
    return true;
}

bool RunNext(Session &s, const std::string &text, std::size_t pos, std::size_t &used, bool &ran,
             Tally &tally) {
    used = StatementEnd(text, pos) - pos;
    std::string statement = TrimSql(text.substr(pos, used));
    if (OnlyComments(statement)) {
        ran = false;
        return true;
    }
    Echo(s, statement);
    if (Gone(s)) {
        used = text.size() - pos;
        return false;
    }
    while (!statement.empty() && statement.back() == ';') {
        statement = TrimSql(statement.substr(0, statement.size() - 1));
    }
    const StatementKind kind = KindOfStatement(statement);
    switch (kind) {
    case StatementKind::Save:
        return Save(s);
    case StatementKind::Discard:
        return Discard(s);
    case StatementKind::Begin:
        Out(s, "Changes are held until SAVE (or ROLLBACK) anyway: BEGIN changes nothing.");
        return true;
    default:
        break;
    }
    std::string name;
    const SavepointStep step = SavepointOf(statement, name);
    if (step == SavepointStep::Release || step == SavepointStep::RollbackTo) {
        const bool ok = EndSavepoint(s, statement, step, name, tally);
        EndIdleTransaction(s);
        return ok;
    }
    if (kind != StatementKind::Read && !PlaceCommandSavepoint(s)) {
        return false;
    }
    const int unsavedBefore = s.unsavedStatements;
    const bool ok = Execute(s, statement, kind, tally);
    if (ok && step == SavepointStep::Place && !s.odbc->lost) {
        // A savepoint changes nothing to save; it keeps the transaction open until it ends.
        s.unsavedStatements = unsavedBefore;
        s.savepoints.push_back({name, unsavedBefore});
    }
    EndIdleTransaction(s);
    return ok;
}

bool Unsaved(const Session &s) {
    return s.unsavedStatements > 0;
}

// The text of column col of every row of a catalog call's result; NULL as "".
using CatalogRow = std::vector<std::string>;
bool Catalog(Session &s, SQLRETURN (*call)(SQLHSTMT, const std::wstring &), const std::string &name,
             const std::vector<SQLUSMALLINT> &cols, std::vector<CatalogRow> &rows) {
    rows.clear();
    if (Gone(s)) {
        return false;
    }
    bool ok = true;
    {
        Statement stmt(*s.odbc);
        if (stmt.h == SQL_NULL_HSTMT) {
            Fail(s, SQL_HANDLE_DBC, s.odbc->dbc);
            return false;
        }
        if (!SQL_SUCCEEDED(call(stmt.h, Widen(CP_UTF8, name)))) {
            Fail(s, SQL_HANDLE_STMT, stmt.h);
            return false;
        }
        SQLRETURN rc = SQL_NO_DATA;
        while (ok && ((rc = SQLFetch(stmt.h)) == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO)) {
            CatalogRow row;
            for (SQLUSMALLINT c : cols) {
                std::string value;
                bool null = false;
                bool longer = false;
                if (!ReadText(stmt.h, c, value, null, longer)) {
                    Fail(s, SQL_HANDLE_STMT, stmt.h);
                    ok = false;
                    break;
                }
                row.push_back(value);
            }
            rows.push_back(std::move(row));
        }
        if (ok && rc == SQL_ERROR) {
            Fail(s, SQL_HANDLE_STMT, stmt.h);
            ok = false;
        }
    }
    // The catalog's reads belong to no change of the user's: they leave no transaction open.
    EndIdleTransaction(s);
    return ok;
}

SQLRETURN CallTables(SQLHSTMT h, const std::wstring &pattern) {
    std::wstring types = L"TABLE,VIEW";
    return SQLTablesW(h, nullptr, 0, nullptr, 0, pattern.empty() ? nullptr : Arg(pattern),
                      pattern.empty() ? 0 : SQL_NTS, Arg(types), SQL_NTS);
}

SQLRETURN CallColumns(SQLHSTMT h, const std::wstring &table) {
    return SQLColumnsW(h, nullptr, 0, nullptr, 0, Arg(table), SQL_NTS, nullptr, 0);
}

SQLRETURN CallPrimaryKeys(SQLHSTMT h, const std::wstring &table) {
    return SQLPrimaryKeysW(h, nullptr, 0, nullptr, 0, Arg(table), SQL_NTS);
}

SQLRETURN CallStatistics(SQLHSTMT h, const std::wstring &table) {
    return SQLStatisticsW(h, nullptr, 0, nullptr, 0, Arg(table), SQL_NTS, SQL_INDEX_ALL, SQL_QUICK);
}

// Table and view names; with the schema before them where they are in more than one.
bool Tables(Session &s, const std::string &pattern, std::vector<std::string> &names) {
    std::vector<CatalogRow> rows;
    names.clear();
    if (!Catalog(s, CallTables, pattern, {2, 3}, rows)) {
        return false;
    }
    const bool oneSchema =
        std::all_of(rows.begin(), rows.end(), [&rows](const CatalogRow &r) { return r[0] == rows[0][0]; });
    for (const CatalogRow &r : rows) {
        names.push_back(oneSchema || r[0].empty() ? r[1] : r[0] + "." + r[1]);
    }
    std::sort(names.begin(), names.end());
    return true;
}

// The table named, or every table and view.
bool TableNames(Session &s, const std::string &name, std::vector<std::string> &names) {
    names.clear();
    if (!name.empty()) {
        names.push_back(name);
        return true;
    }
    std::vector<CatalogRow> rows;
    if (!Catalog(s, CallTables, "", {3}, rows)) {
        return false;
    }
    for (const CatalogRow &r : rows) {
        names.push_back(r[0]);
    }
    std::sort(names.begin(), names.end());
    return true;
}

// A table as its columns (type, size, nullability, default) and its primary key, in the form of the
// CREATE statement that would make it.
bool Schema(Session &s, const std::string &name, std::vector<std::string> &statements) {
    statements.clear();
    std::vector<std::string> tables;
    if (!TableNames(s, name, tables)) {
        return false;
    }
    for (const std::string &table : tables) {
        // TABLE_NAME, COLUMN_NAME, DATA_TYPE, TYPE_NAME, COLUMN_SIZE, DECIMAL_DIGITS, NULLABLE, COLUMN_DEF
        std::vector<CatalogRow> columns;
        if (!Catalog(s, CallColumns, table, {3, 4, 5, 6, 7, 9, 11, 13}, columns)) {
            return false;
        }
        std::map<std::string, std::vector<const CatalogRow *>> byTable;
        for (const CatalogRow &c : columns) {
            byTable[c[0]].push_back(&c);
        }
        for (const auto &entry : byTable) {
            std::string sql = "CREATE TABLE " + entry.first + " (";
            const char *comma = "";
            for (const CatalogRow *c : entry.second) {
                const CatalogRow &r = *c;
                sql += std::string(comma) + "\n  " +
                       ColumnLine(r[1], r[3], std::atoi(r[2].c_str()), std::atoll(r[4].c_str()),
                                  std::atoi(r[5].c_str()), r[6] == "0", r[7]);
                comma = ",";
            }
            std::vector<CatalogRow> keys;
            if (!Catalog(s, CallPrimaryKeys, entry.first, {4, 5}, keys)) {
                return false;
            }
            std::vector<std::pair<int, std::string>> key;
            for (const CatalogRow &k : keys) {
                key.emplace_back(std::atoi(k[1].c_str()), k[0]);
            }
            std::sort(key.begin(), key.end());
            if (!key.empty()) {
                sql += ",\n  PRIMARY KEY (";
                for (std::size_t i = 0; i < key.size(); ++i) {
                    sql += (i > 0 ? ", " : "") + key[i].second;
                }
                sql += ")";
            }
            statements.push_back(sql + "\n);");
        }
    }
    return true;
}

// Each index as "NAME ON TABLE (COLUMNS)", unique ones said so.
bool Indexes(Session &s, const std::string &table, std::vector<std::string> &lines) {
    lines.clear();
    std::vector<std::string> tables;
    if (!TableNames(s, table, tables)) {
        return false;
    }
    for (const std::string &t : tables) {
        // NON_UNIQUE, INDEX_NAME, TYPE, ORDINAL_POSITION, COLUMN_NAME
        std::vector<CatalogRow> rows;
        if (!Catalog(s, CallStatistics, t, {4, 6, 7, 8, 9}, rows)) {
            return false;
        }
        std::map<std::string, std::pair<bool, std::vector<std::pair<int, std::string>>>> byIndex;
        for (const CatalogRow &r : rows) {
            if (r[2] == "0" || r[1].empty()) { // the table's own statistics
                continue;
            }
            auto &index = byIndex[r[1]];
            index.first = r[0] == "0";
            index.second.emplace_back(std::atoi(r[3].c_str()), r[4]);
        }
        for (auto &entry : byIndex) {
            std::sort(entry.second.second.begin(), entry.second.second.end());
            std::string line = entry.first + " ON " + t + " (";
            for (std::size_t i = 0; i < entry.second.second.size(); ++i) {
                line += (i > 0 ? ", " : "") + entry.second.second[i].second;
            }
            lines.push_back(line + (entry.second.first ? "), unique" : ")"));
        }
    }
    return true;
}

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
    const SQLHDBC dbc = s.odbc->dbc;
    std::vector<std::string> names;
    const std::size_t tables = TableNames(s, "", names) ? names.size() : 0;
    Out(s, Info(dbc, SQL_DBMS_NAME) + " " + Info(dbc, SQL_DBMS_VER) + " on " + Info(dbc, SQL_SERVER_NAME) +
               ", database " + Info(dbc, SQL_DATABASE_NAME) + ", user " + Info(dbc, SQL_USER_NAME) +
               " (ODBC driver " + Info(dbc, SQL_DRIVER_NAME) + " " + Info(dbc, SQL_DRIVER_VER) +
               "): " + Plural(static_cast<long long>(tables), "table", "tables"));
    Out(s, kStartHint);
    if (s.side) {
        s.side("Connected, saved");
    }
}

void Release(OdbcLink *link) {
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

bool Close(Session &s) {
    OdbcLink *link = s.odbc;
    if (link == nullptr) {
        return true;
    }
    if (!link->lost) {
        const int n = s.unsavedStatements;
        const bool rolledBack = SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, link->dbc, SQL_ROLLBACK));
        if (n > 0) {
            Out(s, rolledBack ? "Stopped: " + StatementsText(n) + " not saved and discarded."
                              : "Stopped: " + StatementsText(n) + " not saved; the server discards them.");
        }
    }
    s.unsavedStatements = 0;
    ForgetTransaction(s);
    s.odbc = nullptr;
    Release(link);
    return true;
}

// Called from another thread while a statement runs: the driver cancels it.
void Interrupt(Session &s) {
    OdbcLink *link = s.odbc;
    if (link == nullptr) {
        return;
    }
    EnterCriticalSection(&link->guard);
    if (link->running != SQL_NULL_HSTMT) {
        SQLCancel(link->running);
    }
    LeaveCriticalSection(&link->guard);
}

const Backend kOdbcBackend = {RunNext,    Save,  Unsaved,      Tables,     Schema,      Indexes,
                              StartLines, Close, BeginCommand, EndCommand, SaveAtClose, Interrupt};

// The driver asks nothing where it cannot: the Driver Manager has no dialog (unixODBC under Wine).
bool NoDialog(const std::vector<Diagnostic> &records) {
    return std::any_of(records.begin(), records.end(), [](const Diagnostic &d) {
        return d.state == "IM008" || d.state == "HYC00" || d.state == "HY092" || d.state == "HY110" ||
               d.state == "IM007";
    });
}

} // namespace

bool Connect(Session &s, const std::string &utf8Connection, void *ownerWindow,
             std::vector<std::string> &why) {
    auto *link = new OdbcLink;
    InitializeCriticalSection(&link->guard);
    why.clear();
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &link->env)) ||
        !SQL_SUCCEEDED(
            SQLSetEnvAttr(link->env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0)) ||
        !SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, link->env, &link->dbc))) {
        why.push_back("the ODBC Driver Manager (odbc32.dll) cannot be used");
        Release(link);
        return false;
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
        return false;
    }
    link->connected = true;
    if (!SQL_SUCCEEDED(SQLSetConnectAttrW(link->dbc, SQL_ATTR_AUTOCOMMIT,
                                          reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF),
                                          SQL_IS_UINTEGER))) {
        why = DiagnosticLines(Diagnostics(SQL_HANDLE_DBC, link->dbc));
        why.push_back("Error: the driver cannot hold changes until SAVE (autocommit cannot be turned off).");
        Release(link);
        return false;
    }
    link->savepointSql = CommandSavepointSql(Info(link->dbc, SQL_DBMS_NAME), kCommandSavepoint);
    s.odbc = link;
    s.unsavedStatements = 0;
    ForgetTransaction(s);
    s.backend = &kOdbcBackend;
    return true;
}

} // namespace odbc
} // namespace kovsql
