// What a server does of .import (the core reads the file: core/import.h): the table's columns from
// the driver's catalog, the table made from the header row, and the rows inserted as text values
// bound to one prepared INSERT in arrays of a batch's rows, one round trip a batch rather than a row.
#include "core/import.h"
#include "odbc/odbc_connection.h"
#include "wide/wide_text.h"

#include <algorithm>

namespace kovsql {
namespace odbc {

namespace {

// The driver's records of a failure as one line, for the import's error.
std::string ErrorText(SQLSMALLINT type, SQLHANDLE handle) {
    std::string text;
    for (const std::string &line : ErrorLines(Diagnostics(type, handle))) {
        const std::size_t colon =
            text.empty() && line.rfind("Error", 0) == 0 ? line.find(": ") : std::string::npos;
        text += (text.empty() ? "" : " ") + (colon != std::string::npos ? line.substr(colon + 2) : line);
    }
    return text.empty() ? std::string("the driver failed without saying why") : text;
}

// A table's name as the import writes it: schema.name split at the last dot, each part quoted as the
// server's SQL takes it.
std::string ImportName(const OdbcConnection &link, const std::string &table) {
    const std::size_t dot = table.rfind('.');
    return dot == std::string::npos || dot == 0 || dot + 1 == table.size()
               ? QuotedName(link.product, table)
               : QuotedName(link.product, table.substr(0, dot)) + "." +
                     QuotedName(link.product, table.substr(dot + 1));
}

bool ImportColumns(Session &s, const std::string &table, bool &exists, std::vector<std::string> &names,
                   std::string &error) {
    OdbcConnection &link = Link(s);
    names.clear();
    link.importTable.clear();
    std::string qualified;
    if (!ColumnNames(s, table, exists, qualified, names)) {
        error = "the server's catalog could not be read for the table " + table;
        return false;
    }
    link.importTable = exists ? qualified : ImportName(link, table);
    return true;
}

bool ImportCreate(Session &s, const std::string &, const std::vector<std::string> &names,
                  std::string &error) {
    OdbcConnection &link = Link(s);
    std::string create = "CREATE TABLE " + link.importTable + " (";
    for (std::size_t c = 0; c < names.size(); ++c) {
        create += (c > 0 ? ", " : "") + QuotedName(link.product, names[c]) + " TEXT";
    }
    create += ")";
    if (CommitsByItself(link.product, create)) {
        // It would commit the open transaction: the import would no longer be all or nothing.
        error = "this server commits a CREATE TABLE by itself, so .import does not make the table: SAVE (or "
                "ROLLBACK), make it with CREATE TABLE, then .import into it";
        return false;
    }
    std::vector<Diagnostic> records;
    if (!RunOwn(s, create, records)) {
        error = ErrorLines(records).empty() ? "the table could not be made" : ErrorLines(records)[0];
        return false;
    }
    return true;
}

void FreeImport(OdbcConnection &link) {
    if (link.importStmt != SQL_NULL_HSTMT) {
        SQLFreeHandle(SQL_HANDLE_STMT, link.importStmt);
        link.importStmt = SQL_NULL_HSTMT;
    }
}

bool ImportBegin(Session &s, const std::string &, std::size_t width, std::string &error) {
    OdbcConnection &link = Link(s);
    FreeImport(link);
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, link.dbc, &link.importStmt))) {
        link.importStmt = SQL_NULL_HSTMT;
        error = ErrorText(SQL_HANDLE_DBC, link.dbc);
        return false;
    }
    std::string insert = "INSERT INTO " + link.importTable + " VALUES (";
    for (std::size_t c = 0; c < width; ++c) {
        insert += c > 0 ? ", ?" : "?";
    }
    const std::wstring text = Widen(CP_UTF8, insert + ")");
    link.open = true;
    if (!SQL_SUCCEEDED(SQLPrepareW(link.importStmt, Arg(text), SQL_NTS))) {
        error = ErrorText(SQL_HANDLE_STMT, link.importStmt);
        return false;
    }
    return true;
}

bool ImportInsert(Session &s, const TextRows &rows, std::size_t &failed, std::string &error) {
    OdbcConnection &link = Link(s);
    const SQLHSTMT h = link.importStmt;
    const std::size_t n = rows.rows();
    if (n == 0) {
        return true;
    }
    // Column by column: each value as UTF-16 in a slot as wide as the column's widest in the batch.
    std::vector<std::vector<std::wstring>> values(rows.width);
    std::size_t begin = 0;
    for (std::size_t r = 0; r < n; ++r) {
        for (std::size_t c = 0; c < rows.width; ++c) {
            const std::size_t end = rows.ends[r * rows.width + c];
            values[c].push_back(Widen(CP_UTF8, rows.bytes.substr(begin, end - begin)));
            begin = end;
        }
    }
    std::vector<std::vector<SQLWCHAR>> buffers(rows.width);
    std::vector<std::vector<SQLLEN>> lengths(rows.width, std::vector<SQLLEN>(n));
    std::vector<SQLUSMALLINT> status(n, SQL_PARAM_UNUSED);
    SQLULEN processed = 0;
    SQLSetStmtAttrW(h, SQL_ATTR_PARAM_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_PARAM_BIND_BY_COLUMN), 0);
    SQLSetStmtAttrW(h, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(n)), 0);
    SQLSetStmtAttrW(h, SQL_ATTR_PARAM_STATUS_PTR, status.data(), 0);
    SQLSetStmtAttrW(h, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0);
    for (std::size_t c = 0; c < rows.width; ++c) {
        std::size_t widest = 1;
        for (const std::wstring &v : values[c]) {
            widest = std::max(widest, v.size());
        }
        const std::size_t slot = widest + 1;
        buffers[c].assign(slot * n, 0);
        for (std::size_t r = 0; r < n; ++r) {
            std::copy(values[c][r].begin(), values[c][r].end(),
                      buffers[c].begin() + static_cast<std::ptrdiff_t>(r * slot));
            lengths[c][r] = static_cast<SQLLEN>(values[c][r].size() * sizeof(SQLWCHAR));
        }
        if (!SQL_SUCCEEDED(SQLBindParameter(
                h, static_cast<SQLUSMALLINT>(c + 1), SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR, widest, 0,
                buffers[c].data(), static_cast<SQLLEN>(slot * sizeof(SQLWCHAR)), lengths[c].data()))) {
            failed = 0;
            error = ErrorText(SQL_HANDLE_STMT, h);
            return false;
        }
    }
    EnterCriticalSection(&link.guard);
    link.running = h;
    LeaveCriticalSection(&link.guard);
    const SQLRETURN rc = SQLExecute(h);
    EnterCriticalSection(&link.guard);
    link.running = SQL_NULL_HSTMT;
    LeaveCriticalSection(&link.guard);
    if (SQL_SUCCEEDED(rc) && !StopRequested(s)) {
        SQLFreeStmt(h, SQL_CLOSE);
        return true;
    }
    failed = 0;
    while (failed + 1 < n &&
           (status[failed] == SQL_PARAM_SUCCESS || status[failed] == SQL_PARAM_SUCCESS_WITH_INFO)) {
        ++failed;
    }
    error = SQL_SUCCEEDED(rc) ? std::string("interrupted") : ErrorText(SQL_HANDLE_STMT, h);
    std::vector<Diagnostic> records = Diagnostics(SQL_HANDLE_STMT, h);
    NoteLost(s, records);
    SQLFreeStmt(h, SQL_CLOSE);
    return false;
}

void ImportEnd(Session &s) {
    OdbcConnection &link = Link(s);
    FreeImport(link);
    // The import's writes are not the next statement's.
    link.written = -1;
}

} // namespace

const ImportTarget kOdbcImport = {
    ImportColumns, ImportCreate, ImportBegin, ImportInsert, ImportEnd,
};

} // namespace odbc
} // namespace kovsql
