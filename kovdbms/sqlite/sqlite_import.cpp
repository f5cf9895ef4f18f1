// What SQLite does of .import (the core reads the file: core/import.h): the table's columns, the table
// made from the header row, and the rows inserted as text values bound to one prepared INSERT, so
// each value takes the column's affinity as an INSERT of text would give it.
#include "core/import.h"
#include "sqlite/sqlite_connection.h"

namespace kovsql {
namespace lite {

namespace {

// Compiles a SELECT on the table without stepping it, so the column names are known and no row is
// read. A missing table is no failure: exists is false and the result still true. Other errors
// return false.
bool ImportColumns(Session &s, const std::string &table, bool &exists, std::vector<std::string> &names,
                   std::string &error) {
    names.clear();
    sqlite3_stmt *probe = nullptr;
    const std::string select = "SELECT * FROM main." + QuotedName(table);
    const int rc = sqlite3_prepare_v2(Db(s), select.c_str(), -1, &probe, nullptr);
    const PreparedSql probed(probe);
    exists = rc == SQLITE_OK;
    if (!exists) {
        error = ErrorMessage(Db(s));
        return error.rfind("no such table", 0) == 0;
    }
    for (int c = 0; c < sqlite3_column_count(probe); ++c) {
        const char *name = sqlite3_column_name(probe, c);
        names.emplace_back(name != nullptr ? name : "");
    }
    return true;
}

// Builds one TEXT column for each name, in the order given.
bool ImportCreate(Session &s, const std::string &table, const std::vector<std::string> &names,
                  std::string &error) {
    std::string create = "CREATE TABLE main." + QuotedName(table) + "(";
    for (std::size_t c = 0; c < names.size(); ++c) {
        create += (c > 0 ? ", " : "") + QuotedName(names[c]) + " TEXT";
    }
    if (!Run(s, (create + ")").c_str())) {
        error = ErrorMessage(Db(s));
        return false;
    }
    return true;
}

// Prepares the INSERT that ImportInsert reuses for each row; a width of 3 gives VALUES(?,?,?).
// There is no column list, so a width that differs from the table's fails here.
bool ImportBegin(Session &s, const std::string &table, std::size_t width, std::string &error) {
    // ErrorMessage prefers a noted file error to SQLite's own, so an old note would hide the real
    // cause.
    ClearFileNote();
    std::string insert = "INSERT INTO main." + QuotedName(table) + " VALUES(";
    for (std::size_t c = 0; c < width; ++c) {
        insert += c > 0 ? ",?" : "?";
    }
    sqlite3_stmt *prepared = nullptr;
    if (sqlite3_prepare_v2(Db(s), (insert + ")").c_str(), -1, &prepared, nullptr) != SQLITE_OK) {
        error = ErrorMessage(Db(s));
        return false;
    }
    Lite(s).insert.reset(prepared);
    return true;
}

// Fields lie end to end in rows.bytes, row after row, and ends holds where each stops. With width
// 2, bytes a12b and ends 1, 3, 3, 4, the rows are (a, 12) and (empty, b).
bool ImportInsert(Session &s, const TextRows &rows, std::size_t &failed, std::string &error) {
    sqlite3_stmt *insert = Lite(s).insert.get();
    const int width = static_cast<int>(rows.width);
    std::size_t field = 0;
    std::size_t begin = 0;
    for (std::size_t r = 0; r < rows.rows(); ++r) {
        for (int c = 1; c <= width; ++c, ++field) {
            const std::size_t end = rows.ends[field];
            // SQLITE_STATIC makes no copy, so rows.bytes must stay unchanged until the step is
            // done.
            sqlite3_bind_text(insert, c, rows.bytes.data() + begin, static_cast<int>(end - begin),
                              SQLITE_STATIC);
            begin = end;
        }
        const int rc = sqlite3_step(insert);
        if (rc != SQLITE_DONE || StopRequested(s)) {
            failed = r;
            error = rc != SQLITE_DONE ? ErrorMessage(Db(s)) : std::string("interrupted");
            sqlite3_reset(insert);
            return false;
        }
        // SQLite refuses new bindings on a stepped statement until it is reset.
        sqlite3_reset(insert);
    }
    return true;
}

void ImportEnd(Session &s) {
    Lite(s).insert.reset();
}

} // namespace

// Filled by position: the order must match ImportTarget's members.
const ImportTarget kSqliteImport = {
    ImportColumns, ImportCreate, ImportBegin, ImportInsert, ImportEnd,
};

} // namespace lite
} // namespace kovsql
