// The catalog behind the dot commands over ODBC: the driver's catalog functions (SQLTables,
// SQLColumns, SQLPrimaryKeys, SQLStatistics), their rows made into the lines of .tables, .schema and
// .indexes.
#include "odbc/odbc_connection.h"

#include "wide/wide_text.h"

#include <algorithm>
#include <cstdlib>
#include <map>

namespace kovsql {
namespace odbc {

namespace {

// A catalog value is read up to this many UTF-16 units (a name, a type, a default).
constexpr std::size_t kCatalogUnits = 4096;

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
        StatementHandle stmt(Link(s));
        if (stmt.h == SQL_NULL_HSTMT) {
            Fail(s, SQL_HANDLE_DBC, Link(s).dbc);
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
                if (!ReadText(stmt.h, c, kCatalogUnits, value, null)) {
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

} // namespace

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

} // namespace odbc
} // namespace kovsql
