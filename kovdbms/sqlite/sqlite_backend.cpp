// The SQLite back end: the database file, its first lines, its catalog for the dot commands, and
// closing it; its statements and its transaction have rooms of their own.
#include "device_names.h"
#include "sqlite_internal.h"

#include <cstdlib>

namespace kovsql {

const char *const kDefaultDatabaseName = "kov.db";
const char *const kMemoryDatabaseName = ":memory:";

namespace {

// A database file holds pages of 512 bytes at least.
constexpr sqlite3_int64 kSmallestPage = 512;

} // namespace

namespace lite {

bool Column(Session &s, const char *sql, const std::string &arg, std::vector<std::string> &values,
            std::string &error) {
    values.clear();
    sqlite3_stmt *prepared = nullptr;
    if (sqlite3_prepare_v2(s.db, sql, -1, &prepared, nullptr) != SQLITE_OK) {
        error = sqlite3_errmsg(s.db);
        return false;
    }
    const Statement stmt(prepared);
    if (!arg.empty()) {
        sqlite3_bind_text(stmt.get(), 1, arg.c_str(), static_cast<int>(arg.size()), SQLITE_TRANSIENT);
    }
    int rc;
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt.get(), 0));
        values.emplace_back(text != nullptr ? text : "");
    }
    if (rc != SQLITE_DONE) {
        error = sqlite3_errmsg(s.db);
        values.clear();
        return false;
    }
    return true;
}

namespace {

// A catalog query for a dot command: its error line written when it fails.
bool Catalog(Session &s, const char *sql, const std::string &arg, std::vector<std::string> &values) {
    std::string error;
    if (!Column(s, sql, arg, values, error)) {
        Out(s, "Error: " + error);
        return false;
    }
    return true;
}

} // namespace

bool Tables(Session &s, const std::string &pattern, std::vector<std::string> &names) {
    return Catalog(s,
                   !pattern.empty() ? "SELECT name FROM sqlite_schema WHERE type IN ('table','view') AND "
                                      "name NOT LIKE 'sqlite\\_%' ESCAPE '\\' AND name LIKE ?1 ORDER BY 1"
                                    : "SELECT name FROM sqlite_schema WHERE type IN ('table','view') AND "
                                      "name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY 1",
                   pattern, names);
}

bool Indexes(Session &s, const std::string &table, std::vector<std::string> &names) {
    return Catalog(s,
                   !table.empty() ? "SELECT name FROM sqlite_schema WHERE type = 'index' AND "
                                    "tbl_name LIKE ?1 ORDER BY 1"
                                  : "SELECT name FROM sqlite_schema WHERE type = 'index' ORDER BY 1",
                   table, names);
}

// In the order the schema was made (its rows' order), tables first, then indexes, then views and
// triggers: each statement comes after what it names, so the text runs again on an empty database.
// SQLite's own tables (sqlite_sequence, sqlite_stat1) are made by SQLite and left out, unless named.
bool Schema(Session &s, const std::string &name, std::vector<std::string> &statements) {
    return Catalog(s,
                   !name.empty()
                       ? "SELECT sql || ';' FROM sqlite_schema WHERE sql IS NOT NULL AND "
                         "(name LIKE ?1 OR tbl_name LIKE ?1) "
                         "ORDER BY CASE type WHEN 'table' THEN 0 WHEN 'index' THEN 1 ELSE 2 END, rowid"
                       : "SELECT sql || ';' FROM sqlite_schema WHERE sql IS NOT NULL AND "
                         "name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
                         "ORDER BY CASE type WHEN 'table' THEN 0 WHEN 'index' THEN 1 ELSE 2 END, rowid",
                   name, statements);
}

} // namespace lite

namespace {

using namespace lite;

void StartLines(Session &s) {
    std::vector<std::string> tables;
    std::string error;
    Column(
        s,
        "SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'",
        "", tables, error);
    const long long n = tables.empty() ? 0 : std::atoll(tables[0].c_str());
    if (s.out) {
        s.out(std::string("SQLite ") + sqlite3_libversion() + ", database " + s.shownName +
              (s.inMemory ? " (in memory, for this session only)" : "") + ": " +
              Plural(n, "table", "tables"));
    }
    Out(s, kStartHint);
    if (s.side) {
        s.side("Opened, saved");
    }
}

bool Close(Session &s) {
    if (s.db == nullptr) {
        return true;
    }
    if (!sqlite3_get_autocommit(s.db)) {
        const int n = s.unsavedStatements;
        Run(s, "ROLLBACK");
        if (n > 0) {
            Out(s, "Stopped: " + StatementsText(n) + " not saved and discarded.");
        }
        s.unsavedStatements = 0;
        ForgetTransaction(s);
    }
    if (sqlite3_close(s.db) != SQLITE_OK) {
        Out(s, std::string("Error: the database cannot be closed: ") + sqlite3_errmsg(s.db));
        return false;
    }
    s.db = nullptr;
    return true;
}

void Interrupt(Session &s) {
    if (s.db != nullptr) {
        sqlite3_interrupt(s.db);
    }
}

const Backend kSqliteBackend = {RunNext,    Save,  Unsaved,      Tables,     Schema,      Indexes,
                                StartLines, Close, BeginCommand, EndCommand, SaveAtClose, Interrupt};

} // namespace

std::string DatabaseNameFromTail(const char *tail) {
    const std::string name = TailText(tail);
    return name.empty() ? std::string(kDefaultDatabaseName) : name;
}

bool OpenDatabase(Session &s, const std::string &utf8Name, const std::string &shownName, std::string &why) {
    s.shownName = shownName;
    s.inMemory = utf8Name == kMemoryDatabaseName;
    s.unsavedStatements = 0;
    ForgetTransaction(s);
    const std::string device = RefuseDevice(utf8Name);
    if (!device.empty()) {
        why = s.codec.fromUtf8(device);
        s.db = nullptr;
        return false;
    }
    InstallFileGuard();
    s.salvageable = false;
    RegisterExtensions();
    sqlite3 *db = nullptr;
    int rc = sqlite3_open_v2(utf8Name.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_busy_timeout(db, kBusyTimeoutMs);
        sqlite3_extended_result_codes(db, 0);
        // No statement can damage the file: no journal_mode=OFF, no writable_schema, no direct page writes.
        sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        // SQLite reads the file only when first asked: the schema tells whether it is a database at all.
        rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr);
    }
    if (rc != SQLITE_OK) {
        // Pages that SQLite cannot read as a database may still be salvaged, if there are pages at all.
        sqlite3_file *file = nullptr;
        sqlite3_int64 size = 0;
        if ((rc == SQLITE_NOTADB || rc == SQLITE_CORRUPT) &&
            sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) == SQLITE_OK &&
            file != nullptr && file->pMethods != nullptr) {
            file->pMethods->xFileSize(file, &size);
        }
        s.salvageable = size >= kSmallestPage;
        why = s.codec.fromUtf8(db != nullptr ? sqlite3_errmsg(db) : "not enough memory");
        sqlite3_close(db);
        s.db = nullptr;
        return false;
    }
    s.db = db;
    s.backend = &kSqliteBackend;
    return true;
}

} // namespace kovsql
