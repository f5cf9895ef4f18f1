// The catalog behind the dot commands over ODBC: the driver's catalog functions (SQLTables,
// SQLColumns, SQLPrimaryKeys, SQLStatistics), their rows made into the lines of .tables, .schema and
// .indexes, for the tables of the current database only, each named as the server's SQL takes it
// (with its schema when that is not the current one); on PostgreSQL the server's own text of views and
// indexes (pg_get_viewdef, pg_get_indexdef), on MariaDB its text of views.
#include "odbc/odbc_connection.h"

#include "core/sql_text.h"
#include "core/transaction.h"
#include "wide/wide_text.h"

#include <algorithm>
#include <cstdlib>
#include <map>

namespace kovsql {
namespace odbc {

namespace {

// A catalog value is read up to this many UTF-16 units (a name, a type, a default).
constexpr std::size_t kCatalogUnits = 4096;

// A table or view of the current database.
struct TableRef {
    std::string catalog;
    std::string schema;
    std::string name;
    std::string type; // SQLTables' TABLE_TYPE
};

// The wide form of a catalog argument; none for an empty one.
struct CatalogArg {
    std::wstring text;
    bool given = false;
    explicit CatalogArg(const std::string &utf8) : text(Widen(CP_UTF8, utf8)), given(!utf8.empty()) {}
    SQLWCHAR *ptr() {
        return given ? Arg(text) : nullptr;
    }
    SQLSMALLINT length() const {
        return given ? static_cast<SQLSMALLINT>(SQL_NTS) : static_cast<SQLSMALLINT>(0);
    }
};

// The text of the columns cols of every row of a catalog call's result; NULL as "".
using CatalogRow = std::vector<std::string>;
template <typename Call>
bool Catalog(Session &s, Call call, const std::vector<SQLUSMALLINT> &cols, std::vector<CatalogRow> &rows) {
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
        Link(s).open = true;
        if (!SQL_SUCCEEDED(call(stmt.h))) {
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

// A query of the engine's own whose rows are read as text.
bool QueryRows(Session &s, const std::string &sql, SQLUSMALLINT columns, std::vector<CatalogRow> &rows) {
    std::vector<SQLUSMALLINT> cols;
    for (SQLUSMALLINT c = 1; c <= columns; ++c) {
        cols.push_back(c);
    }
    const std::wstring text = Widen(CP_UTF8, sql);
    return Catalog(
        s, [&text](SQLHSTMT h) { return SQLExecDirectW(h, Arg(const_cast<std::wstring &>(text)), SQL_NTS); },
        cols, rows);
}

// Where unqualified names are: PostgreSQL's current schema, the current database elsewhere.
std::string CurrentSchema(Session &s) {
    const OdbcConnection &link = Link(s);
    if (link.server != Server::PostgreSQL) {
        return "";
    }
    std::vector<CatalogRow> rows;
    return QueryRows(s, "SELECT current_schema()", 1, rows) && !rows.empty() ? rows[0][0] : "";
}

std::string CurrentCatalog(Session &s) {
    OdbcConnection &link = Link(s);
    SQLWCHAR text[512] = {};
    SQLINTEGER length = 0;
    if (link.server != Server::MariaDB ||
        !SQL_SUCCEEDED(SQLGetConnectAttrW(link.dbc, SQL_ATTR_CURRENT_CATALOG, text, sizeof text, &length))) {
        return "";
    }
    const std::size_t n = std::min<std::size_t>(
        static_cast<std::size_t>(std::max<SQLINTEGER>(length, 0)) / sizeof(SQLWCHAR), 511);
    return Narrow(CP_UTF8, text, n);
}

bool SystemSchema(const OdbcConnection &link, const std::string &schema) {
    return link.server == Server::PostgreSQL && (schema == "pg_catalog" || schema == "information_schema" ||
                                                 schema.compare(0, 8, "pg_toast") == 0);
}

// The tables and views of the current database (LIKE pattern on their names, or all).
bool ListTables(Session &s, const std::string &pattern, std::vector<TableRef> &tables) {
    tables.clear();
    CatalogArg catalog(CurrentCatalog(s));
    CatalogArg name(pattern);
    std::wstring types = L"TABLE,VIEW,MATERIALIZED VIEW,FOREIGN TABLE";
    std::vector<CatalogRow> rows;
    const bool ok = Catalog(
        s,
        [&](SQLHSTMT h) {
            return SQLTablesW(h, catalog.ptr(), catalog.length(), nullptr, 0, name.ptr(), name.length(),
                              Arg(types), SQL_NTS);
        },
        {1, 2, 3, 4}, rows);
    if (!ok) {
        return false;
    }
    const OdbcConnection &link = Link(s);
    for (const CatalogRow &r : rows) {
        if (!SystemSchema(link, r[1])) {
            tables.push_back({r[0], r[1], r[2], r[3]});
        }
    }
    return true;
}

// A table's name as the server's SQL takes it: with its schema when that is not the current one.
std::string ShownName(const OdbcConnection &link, const TableRef &t, const std::string &current) {
    const std::string name = QuotedName(link.product, t.name);
    return t.schema.empty() || t.schema == current ? name : QuotedName(link.product, t.schema) + "." + name;
}

// The name with its schema always, for the server's own functions (regclass).
std::string FullName(const OdbcConnection &link, const TableRef &t) {
    const std::string name = QuotedName(link.product, t.name);
    return t.schema.empty() ? name : QuotedName(link.product, t.schema) + "." + name;
}

// The tables that a dot command's NAME means: every one for an empty NAME; else the table of that
// name in the current schema, the one of that schema.name, or the one of that name in any schema when
// there is only one; compared exactly, else without case when that finds one alone.
bool FindTables(Session &s, const std::string &wanted, std::vector<TableRef> &found, std::string &current) {
    found.clear();
    if (Gone(s)) {
        return false;
    }
    // A catalog query that fails leaves PostgreSQL's transaction aborted: with changes unsaved, the
    // command's own savepoint keeps them.
    if (s.tx.unsaved > 0 && !PlaceCommandSavepoint(s)) {
        return false;
    }
    current = CurrentSchema(s);
    std::vector<TableRef> all;
    if (!ListTables(s, "", all)) {
        return false;
    }
    const OdbcConnection &link = Link(s);
    std::sort(all.begin(), all.end(), [&](const TableRef &a, const TableRef &b) {
        return ShownName(link, a, current) < ShownName(link, b, current);
    });
    if (wanted.empty()) {
        found = all;
        return true;
    }
    for (const bool exact : {true, false}) {
        const auto same = [exact](const std::string &a, const std::string &b) {
            return exact ? a == b : Upper(a) == Upper(b);
        };
        std::vector<TableRef> here;
        std::vector<TableRef> anywhere;
        for (const TableRef &t : all) {
            if (same(wanted, t.schema + "." + t.name) || same(wanted, ShownName(link, t, current)) ||
                same(wanted, FullName(link, t)) ||
                (same(wanted, t.name) && (t.schema == current || t.schema.empty()))) {
                here.push_back(t);
            } else if (same(wanted, t.name)) {
                anywhere.push_back(t);
            }
        }
        if (here.size() == 1 || (here.empty() && anywhere.size() == 1)) {
            found = here.empty() ? anywhere : here;
            return true;
        }
        if (here.size() > 1) {
            found = here;
            return true;
        }
    }
    return true;
}

// The text of a view as the server keeps it; empty where it cannot be asked.
std::string ViewText(Session &s, const TableRef &t) {
    const OdbcConnection &link = Link(s);
    std::string sql;
    if (link.server == Server::PostgreSQL) {
        sql = "SELECT pg_get_viewdef(" + SqlString(link.product, FullName(link, t)) + "::regclass, true)";
    } else if (link.server == Server::MariaDB) {
        sql = "SELECT VIEW_DEFINITION FROM information_schema.VIEWS WHERE TABLE_SCHEMA = DATABASE() AND "
              "TABLE_NAME = " +
              SqlString(link.product, t.name);
    } else {
        return "";
    }
    std::vector<CatalogRow> rows;
    return QueryRows(s, sql, 1, rows) && !rows.empty() ? TrimSql(rows[0][0]) : "";
}

// One table or view as the statement that would make it.
bool TableStatement(Session &s, const TableRef &t, const std::string &current, std::string &statement) {
    const OdbcConnection &link = Link(s);
    const std::string shown = ShownName(link, t, current);
    const std::string word = CreateWord(t.type);
    if (word.find("VIEW") != std::string::npos) {
        const std::string text = ViewText(s, t);
        if (!text.empty()) {
            std::string body = text;
            while (!body.empty() && body.back() == ';') {
                body.pop_back();
            }
            statement = "CREATE " + word + " " + shown + " AS\n" + body + ";";
            return true;
        }
    }
    CatalogArg catalog(t.catalog);
    CatalogArg schema(t.schema);
    CatalogArg table(t.name);
    const bool postgres = link.server == Server::PostgreSQL;
    // COLUMN_NAME, DATA_TYPE, TYPE_NAME, COLUMN_SIZE, DECIMAL_DIGITS, NULLABLE, COLUMN_DEF, and
    // psqlODBC's TYPMOD
    std::vector<SQLUSMALLINT> cols = {4, 5, 6, 7, 9, 11, 13};
    if (postgres) {
        cols.push_back(25);
    }
    std::vector<CatalogRow> columns;
    if (!Catalog(
            s,
            [&](SQLHSTMT h) {
                return SQLColumnsW(h, catalog.ptr(), catalog.length(), schema.ptr(), schema.length(),
                                   table.ptr(), table.length(), nullptr, 0);
            },
            cols, columns)) {
        return false;
    }
    std::vector<CatalogRow> keys;
    if (!Catalog(
            s,
            [&](SQLHSTMT h) {
                return SQLPrimaryKeysW(h, catalog.ptr(), catalog.length(), schema.ptr(), schema.length(),
                                       table.ptr(), table.length());
            },
            {4, 5}, keys)) {
        return false;
    }
    std::vector<std::pair<int, std::string>> key;
    for (const CatalogRow &k : keys) {
        key.emplace_back(std::atoi(k[1].c_str()), k[0]);
    }
    std::sort(key.begin(), key.end());
    const auto inKey = [&key](const std::string &name) {
        return std::any_of(key.begin(), key.end(), [&name](const auto &k) { return k.second == name; });
    };
    std::string sql = "CREATE " + word + " " + shown + " (";
    const char *comma = "";
    for (const CatalogRow &r : columns) {
        CatalogType type;
        type.typeName = r[2];
        type.sqlType = std::atoi(r[1].c_str());
        type.size = r[3].empty() ? -1 : std::atoll(r[3].c_str());
        type.scale = r[4].empty() ? -1 : std::atoi(r[4].c_str());
        if (postgres) {
            type.typmod = r[7].empty() ? -1 : std::atoll(r[7].c_str());
        }
        // A column of the primary key is NOT NULL whatever the driver says of it.
        const bool notNull = r[5] == "0" || inKey(r[0]);
        // The type's text has its size already: ColumnLine is given no SQL type that would add one.
        sql += std::string(comma) + "\n  " +
               ColumnLine(QuotedName(link.product, r[0]), ServerTypeText(link.product, type), 0, -1, 0,
                          notNull && word.find("VIEW") == std::string::npos, r[6]);
        comma = ",";
    }
    if (!key.empty()) {
        sql += ",\n  PRIMARY KEY (";
        for (std::size_t i = 0; i < key.size(); ++i) {
            sql += (i > 0 ? ", " : "") + QuotedName(link.product, key[i].second);
        }
        sql += ")";
    }
    statement = sql + "\n);";
    return true;
}

// PostgreSQL's indexes of a table, as the server writes them.
bool PostgresIndexes(Session &s, const TableRef &t, const std::string &shown,
                     std::vector<std::string> &lines) {
    const OdbcConnection &link = Link(s);
    std::vector<CatalogRow> rows;
    const std::string sql =
        "SELECT c.relname, pg_get_indexdef(i.indexrelid), i.indisunique::int FROM pg_index i "
        "JOIN pg_class c ON c.oid = i.indexrelid WHERE i.indrelid = " +
        SqlString(link.product, FullName(link, t)) + "::regclass ORDER BY c.relname";
    if (!QueryRows(s, sql, 3, rows)) {
        return false;
    }
    for (const CatalogRow &r : rows) {
        std::string keys;
        std::string where;
        if (!PostgresIndexParts(r[1], keys, where)) {
            keys = r[1];
        }
        lines.push_back(QuotedName(link.product, r[0]) + " ON " + shown + " (" + keys + ")" +
                        (where.empty() ? "" : " WHERE " + where) + (r[2] == "1" ? ", unique" : ""));
    }
    return true;
}

// Another server's indexes of a table through SQLStatistics, descending keys and filters said so.
bool DriverIndexes(Session &s, const TableRef &t, const std::string &shown, std::vector<std::string> &lines) {
    const OdbcConnection &link = Link(s);
    CatalogArg catalog(t.catalog);
    CatalogArg schema(t.schema);
    CatalogArg table(t.name);
    // NON_UNIQUE, INDEX_NAME, TYPE, ORDINAL_POSITION, COLUMN_NAME, ASC_OR_DESC, FILTER_CONDITION
    std::vector<CatalogRow> rows;
    if (!Catalog(
            s,
            [&](SQLHSTMT h) {
                return SQLStatisticsW(h, catalog.ptr(), catalog.length(), schema.ptr(), schema.length(),
                                      table.ptr(), table.length(), SQL_INDEX_ALL, SQL_QUICK);
            },
            {4, 6, 7, 8, 9, 10, 13}, rows)) {
        return false;
    }
    struct Index {
        bool unique = false;
        std::vector<std::pair<int, std::string>> keys;
        std::string where;
    };
    std::map<std::string, Index> byIndex;
    for (const CatalogRow &r : rows) {
        if (r[2] == "0" || r[1].empty()) { // the table's own statistics
            continue;
        }
        Index &index = byIndex[r[1]];
        index.unique = r[0] == "0";
        index.keys.emplace_back(std::atoi(r[3].c_str()),
                                QuotedName(link.product, r[4]) + (r[5] == "D" ? " DESC" : ""));
        index.where = r[6];
    }
    for (auto &entry : byIndex) {
        std::sort(entry.second.keys.begin(), entry.second.keys.end());
        std::string line = QuotedName(link.product, entry.first) + " ON " + shown + " (";
        for (std::size_t i = 0; i < entry.second.keys.size(); ++i) {
            line += (i > 0 ? ", " : "") + entry.second.keys[i].second;
        }
        line += ")";
        if (!entry.second.where.empty()) {
            line += " WHERE " + entry.second.where;
        }
        lines.push_back(line + (entry.second.unique ? ", unique" : ""));
    }
    return true;
}

} // namespace

bool Tables(Session &s, const std::string &pattern, std::vector<std::string> &names) {
    names.clear();
    if (Gone(s) || (s.tx.unsaved > 0 && !PlaceCommandSavepoint(s))) {
        return false;
    }
    const std::string current = CurrentSchema(s);
    std::vector<TableRef> tables;
    if (!ListTables(s, pattern, tables)) {
        return false;
    }
    for (const TableRef &t : tables) {
        names.push_back(ShownName(Link(s), t, current));
    }
    std::sort(names.begin(), names.end());
    return true;
}

bool TableNames(Session &s, const std::string &name, std::vector<std::string> &names) {
    names.clear();
    std::vector<TableRef> found;
    std::string current;
    if (!FindTables(s, name, found, current)) {
        return false;
    }
    for (const TableRef &t : found) {
        names.push_back(ShownName(Link(s), t, current));
    }
    return true;
}

bool ColumnNames(Session &s, const std::string &name, bool &exists, std::string &qualified,
                 std::vector<std::string> &columns) {
    columns.clear();
    exists = false;
    std::vector<TableRef> found;
    std::string current;
    if (!FindTables(s, name, found, current)) {
        return false;
    }
    if (found.size() != 1) {
        return true;
    }
    const TableRef &t = found[0];
    CatalogArg catalog(t.catalog);
    CatalogArg schema(t.schema);
    CatalogArg table(t.name);
    std::vector<CatalogRow> rows;
    if (!Catalog(
            s,
            [&](SQLHSTMT h) {
                return SQLColumnsW(h, catalog.ptr(), catalog.length(), schema.ptr(), schema.length(),
                                   table.ptr(), table.length(), nullptr, 0);
            },
            {4}, rows)) {
        return false;
    }
    for (const CatalogRow &r : rows) {
        columns.push_back(r[0]);
    }
    exists = true;
    qualified = FullName(Link(s), t);
    return true;
}

bool Schema(Session &s, const std::string &name, std::vector<std::string> &statements) {
    statements.clear();
    std::vector<TableRef> found;
    std::string current;
    if (!FindTables(s, name, found, current)) {
        return false;
    }
    // Tables first, then views, which may read them.
    std::stable_sort(found.begin(), found.end(), [](const TableRef &a, const TableRef &b) {
        return (CreateWord(a.type).find("VIEW") != std::string::npos) <
               (CreateWord(b.type).find("VIEW") != std::string::npos);
    });
    for (const TableRef &t : found) {
        std::string statement;
        if (!TableStatement(s, t, current, statement)) {
            return false;
        }
        statements.push_back(statement);
    }
    return true;
}

bool Indexes(Session &s, const std::string &table, std::vector<std::string> &lines) {
    lines.clear();
    std::vector<TableRef> found;
    std::string current;
    if (!FindTables(s, table, found, current)) {
        return false;
    }
    for (const TableRef &t : found) {
        if (CreateWord(t.type).find("VIEW") != std::string::npos) {
            continue;
        }
        const std::string shown = ShownName(Link(s), t, current);
        if (!(Link(s).server == Server::PostgreSQL ? PostgresIndexes(s, t, shown, lines)
                                                   : DriverIndexes(s, t, shown, lines))) {
            return false;
        }
    }
    return true;
}

} // namespace odbc
} // namespace kovsql
