// The SQLite back end's own dot commands: CSV into a table (.import, the core's, with SQLite's part in
// sqlite_import.cpp), SQL text (.dump, dbdump's sqlite3_db_dump), copies (.backup, the online backup
// API; .recover, sqlite3_recover). What they share: second connections watched for the user's stop,
// and the saved state of the open database.
#include "core/dot_commands.h"
#include "core/import.h"
#include "sqlite/sqlite_connection.h"

namespace kovsql {
namespace lite {

const DotCommand kSqliteCommands[] = {
    kImportCommand,
    {".dump", 0, -1, DumpCommand, "[TABLE...]", "table names",
     "the database, or the tables, as SQL that sqlite3 replays (to the .once file\nwhen one waits)", false},
    {".backup", 1, 1, BackupCommand, "FILE", "one file",
     "a copy of the saved database in FILE (unsaved changes stay unsaved)", false},
    {".recover", 1, 2, RecoverCommand, "[FROM] NEW",
     "the new file, and first the damaged one unless it is the open database",
     "what can be read of a damaged database (FROM, or the open one) into NEW", false},
};
const std::size_t kSqliteCommandCount = sizeof kSqliteCommands / sizeof kSqliteCommands[0];

std::string QuotedName(const std::string &name) {
    std::string r = "\"";
    for (char c : name) {
        r += c;
        if (c == '"') {
            r += '"';
        }
    }
    return r + "\"";
}

bool OpenSecond(Session &s, const std::string &utf8, int flags, OwnDb &db, StopWatch &watch, std::string &why,
                const char *vfs) {
    sqlite3 *handle = nullptr;
    const int rc = sqlite3_open_v2(utf8.c_str(), &handle, flags, vfs);
    db.reset(handle);
    if (rc != SQLITE_OK) {
        why = handle != nullptr ? sqlite3_errmsg(handle) : "not enough memory";
        return false;
    }
    sqlite3_busy_timeout(handle, kBusyTimeoutMs);
    watch.session = &s;
    WatchForStop(handle, &watch);
    return true;
}

bool SavedState(Session &s, const char *command, OwnDb &second, StopWatch &watch, sqlite3 *&db) {
    if (s.connection->temporary) {
        if (InTransaction(s)) {
            return SayError(s, std::string("the database is in memory and a transaction is open: SAVE (or "
                                           "ROLLBACK) first, then ") +
                                   command + ".");
        }
        db = Db(s);
        return true;
    }
    std::string why;
    if (!OpenSecond(s, s.connection->file, SQLITE_OPEN_READONLY, second, watch, why)) {
        return SayError(s, "cannot read the database file: " + why);
    }
    db = second.get();
    return true;
}

} // namespace lite
} // namespace kovsql
