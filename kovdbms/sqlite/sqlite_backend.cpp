// The SQLite back end: the database file, its first lines, its catalog for the dot commands, closing
// it, and its table of functions; its statements, its transaction and its dot commands have rooms of
// their own.
#include "core/device_names.h"
#include "core/dot_commands.h"
#include "core/files.h"
#include "sqlite/sqlite_connection.h"

#include <cstdio>
#include <cstdlib>

namespace kovsql {

const char *const kDefaultDatabaseName = "kov.db";
const char *const kMemoryDatabaseName = ":memory:";

namespace lite {

namespace {

// A database file holds pages of 512 bytes at least.
constexpr sqlite3_int64 kSmallestPage = 512;

// Looked at every so many virtual machine steps while a statement runs.
constexpr int kProgressSteps = 10000;

int WatchStatement(void *arg) {
    const auto *watch = static_cast<StopWatch *>(arg);
    if (watch->session == nullptr) {
        return 0;
    }
    if (watch->rows != nullptr) {
        WriteDuePage(*watch->session, *watch->rows);
    }
    return StopRequested(*watch->session) ? 1 : 0;
}

} // namespace

SqliteConnection &Lite(Session &s) {
    return *static_cast<SqliteConnection *>(s.connection);
}

sqlite3 *Db(Session &s) {
    return Lite(s).db;
}

void WatchForStop(sqlite3 *db, StopWatch *watch) {
    sqlite3_progress_handler(db, kProgressSteps, WatchStatement, watch);
}

bool Column(sqlite3 *db, const char *sql, const std::string &arg, std::vector<std::string> &values,
            std::string &error) {
    values.clear();
    sqlite3_stmt *prepared = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &prepared, nullptr) != SQLITE_OK) {
        error = sqlite3_errmsg(db);
        return false;
    }
    const PreparedSql stmt(prepared);
    if (!arg.empty()) {
        sqlite3_bind_text(stmt.get(), 1, arg.c_str(), static_cast<int>(arg.size()), SQLITE_TRANSIENT);
    }
    int rc;
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt.get(), 0));
        values.emplace_back(text != nullptr ? text : "");
    }
    if (rc != SQLITE_DONE) {
        error = sqlite3_errmsg(db);
        values.clear();
        return false;
    }
    return true;
}

namespace {

// A catalog query for a dot command: its error line written when it fails.
bool Catalog(Session &s, const char *sql, const std::string &arg, std::vector<std::string> &values) {
    std::string error;
    if (!Column(Db(s), sql, arg, values, error)) {
        return SayError(s, error);
    }
    return true;
}

bool Tables(Session &s, const std::string &pattern, std::vector<std::string> &names) {
    return Catalog(s,
                   !pattern.empty() ? "SELECT name FROM sqlite_schema WHERE type IN ('table','view') AND "
                                      "name NOT LIKE 'sqlite\\_%' ESCAPE '\\' AND name LIKE ?1 ORDER BY 1"
                                    : "SELECT name FROM sqlite_schema WHERE type IN ('table','view') AND "
                                      "name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY 1",
                   pattern, names);
}

// A table's indexes by its exact name (as SQLite compares names: without case for ASCII letters).
bool Indexes(Session &s, const std::string &table, std::vector<std::string> &names) {
    return Catalog(s,
                   !table.empty() ? "SELECT name FROM sqlite_schema WHERE type = 'index' AND "
                                    "tbl_name = ?1 COLLATE NOCASE ORDER BY 1"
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
                         "(name = ?1 COLLATE NOCASE OR tbl_name = ?1 COLLATE NOCASE) "
                         "ORDER BY CASE type WHEN 'table' THEN 0 WHEN 'index' THEN 1 ELSE 2 END, rowid"
                       : "SELECT sql || ';' FROM sqlite_schema WHERE sql IS NOT NULL AND "
                         "name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
                         "ORDER BY CASE type WHEN 'table' THEN 0 WHEN 'index' THEN 1 ELSE 2 END, rowid",
                   name, statements);
}

void StartLines(Session &s) {
    std::vector<std::string> tables;
    std::string error;
    Column(
        Db(s),
        "SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'",
        "", tables, error);
    const long long n = tables.empty() ? 0 : std::atoll(tables[0].c_str());
    const Connection &c = *s.connection;
    Out(s, std::string("SQLite ") + sqlite3_libversion() + ", database " + c.shownName +
               (c.temporary ? " (in memory, for this session only)" : "") + ": " +
               Plural(n, "table", "tables"));
    Out(s, "End each SQL statement with ';'. SAVE makes the changes durable; .help lists the commands.");
    Side(s, "Opened, saved");
}

bool Close(Connection *connection, std::string &error) {
    auto *c = static_cast<SqliteConnection *>(connection);
    c->prepared.reset();
    c->insert.reset();
    if (sqlite3_close(c->db) != SQLITE_OK) {
        error = sqlite3_errmsg(c->db);
        return false;
    }
    delete c;
    return true;
}

void Interrupt(Connection &connection) {
    sqlite3_interrupt(static_cast<SqliteConnection &>(connection).db);
}

// One entry a line, in the order of Backend's members.
// clang-format off
const Backend kSqliteBackend = {
    "SQLite",
    Prepare,
    Execute,
    nullptr, // always ready
    nullptr, // never gone
    true,    // BEGIN is sent
    false,   // a failed read leaves the transaction as it was
    true,    // a stopped write rolls back the transaction
    InTransaction,
    Savepoint,
    Commit,
    Rollback,
    ExplainForeignKeys,
    Tables,
    Schema,
    Indexes,
    StartLines,
    Close,
    Interrupt,
    kSqliteCommands,
    kSqliteCommandCount,
    &kSqliteImport,
};
// clang-format on

} // namespace

} // namespace lite

std::string DatabaseNameFromTail(const char *tail) {
    const std::string name = TailText(tail);
    return name.empty() ? std::string(kDefaultDatabaseName) : name;
}

Connection *OpenSqlite(Session &s, const std::string &utf8Name, const std::string &shownName,
                       OpenFailure &failure) {
    using namespace lite;
    failure = OpenFailure();
    const std::string device = RefuseFileName(utf8Name);
    if (!device.empty()) {
        failure.why = device;
        return nullptr;
    }
    InstallFileGuard();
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
        if (rc == SQLITE_BUSY) {
            // Another program writes to it: waited for as the close waits to save, and said so.
            char seconds[16];
            std::snprintf(seconds, sizeof seconds, "%.0f", s.closeLockSeconds);
            Out(s, "Another program is writing to " + shownName + ": waiting up to " + seconds +
                       " s more for it to finish...");
            sqlite3_busy_timeout(db, static_cast<int>(s.closeLockSeconds * 1000));
            rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr);
            sqlite3_busy_timeout(db, kBusyTimeoutMs);
            if (rc == SQLITE_BUSY) {
                failure.why =
                    std::string("another program has been writing to it for more than ") + seconds +
                    " s and still holds it (database is locked); start KovAPI again once it is done";
                sqlite3_close(db);
                return nullptr;
            }
        }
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
        if (size >= kSmallestPage) {
            failure.salvage = ".recover \"" + shownName + "\"";
        }
        failure.why = db != nullptr ? sqlite3_errmsg(db) : "not enough memory";
        sqlite3_close(db);
        return nullptr;
    }
    auto *c = new SqliteConnection;
    c->backend = &kSqliteBackend;
    c->shownName = shownName;
    c->temporary = utf8Name == kMemoryDatabaseName;
    if (!c->temporary) {
        const char *file = sqlite3_db_filename(db, "main");
        c->file = file != nullptr ? file : utf8Name;
    }
    c->db = db;
    c->watch.session = &s;
    WatchForStop(db, &c->watch);
    return c;
}

Connection *OpenSqliteNamed(Session &s, const std::string &utf8Name, OpenFailure &failure) {
    if (utf8Name == kMemoryDatabaseName) {
        return OpenSqlite(s, utf8Name, utf8Name, failure);
    }
    std::string full;
    if (!CheckFileName(s, utf8Name, false, full, failure.why)) {
        return nullptr;
    }
    return OpenSqlite(s, full, full, failure);
}

} // namespace kovsql
