// .backup and .recover: a copy of the saved database (SQLite's online backup, stepped a few pages at a
// time), and what can be read of a damaged one (sqlite3_recover, step by step). Each writes its new
// file beside the target and renames it into place once complete; the user's stop ends either between
// two steps and leaves the target as it was.
#include "core/dot_commands.h"
#include "core/files.h"
#include "core/transaction.h"
#include "sqlite/sqlite_connection.h"

#include <sqlite3recover.h>

namespace kovsql {
namespace lite {

namespace {

// The pages that one step of the backup copies: a stop is seen between two steps.
constexpr int kBackupPages = 256;

// Removes what a database file leaves beside it.
void RemoveJournals(const Session &s, const std::string &file) {
    for (const char *suffix : {"-journal", "-wal", "-shm"}) {
        Files(s).remove(file + suffix);
    }
}

// Removes a new file that is not to be placed, with what SQLite left beside it.
void DropNewFile(const Session &s, const std::string &temp) {
    Files(s).remove(temp);
    RemoveJournals(s, temp);
}

// The tables of a database and their rows, for the answers of .backup and .recover; false when they
// could not all be counted (the user stopped, or the file cannot be read).
bool CountTablesAndRows(Session &s, const std::string &file, long long &tables, long long &rows) {
    tables = 0;
    rows = 0;
    StopWatch watch;
    OwnDb db;
    std::string why;
    if (!OpenSecond(s, file, SQLITE_OPEN_READONLY, db, watch, why)) {
        return false;
    }
    sqlite3_stmt *list = nullptr;
    sqlite3_prepare_v2(
        db.get(),
        "SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'", -1,
        &list, nullptr);
    const PreparedSql listed(list);
    int rc = SQLITE_DONE;
    while (list != nullptr && (rc = sqlite3_step(list)) == SQLITE_ROW) {
        ++tables;
        const auto *name = reinterpret_cast<const char *>(sqlite3_column_text(list, 0));
        const std::string sql = "SELECT count(*) FROM " + QuotedName(name != nullptr ? name : "");
        sqlite3_stmt *count = nullptr;
        sqlite3_prepare_v2(db.get(), sql.c_str(), -1, &count, nullptr);
        const PreparedSql counted(count);
        if (count == nullptr || sqlite3_step(count) != SQLITE_ROW) {
            return false;
        }
        rows += sqlite3_column_int64(count, 0);
    }
    return list != nullptr && rc == SQLITE_DONE;
}

// Why the saved database cannot be read by a connection of the engine's own: what holds its lock.
std::string LockedReason(Session &s) {
    std::vector<std::string> mode;
    std::string error;
    Column(Db(s), "PRAGMA main.locking_mode", "", mode, error);
    if (!mode.empty() && Upper(mode[0]) == "EXCLUSIVE") {
        return "the database file is locked: this session holds it for itself (PRAGMA locking_mode = "
               "EXCLUSIVE); PRAGMA locking_mode = NORMAL, then any statement that reads it, lets it go";
    }
    if (HasUnsavedChanges(s)) {
        return "the database file is locked (unsaved changes that spilled into it hold it: SAVE or "
               "ROLLBACK first)";
    }
    return "the database file is locked by another program (database is locked)";
}

// The one number that a query of the engine's own gives; false when it fails.
bool Number(sqlite3 *db, const std::string &sql, long long &n) {
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr);
    const PreparedSql prepared(stmt);
    if (stmt == nullptr || sqlite3_step(stmt) != SQLITE_ROW || sqlite3_column_type(stmt, 0) == SQLITE_NULL) {
        return false;
    }
    n = sqlite3_column_int64(stmt, 0);
    return true;
}

// What a recovery could not vouch for, table by table: rows that the damaged file still counts and
// the new one lacks; where the damaged file cannot count them, that rows may be lost and the rowids
// missing between the first and the last; rows of nothing but NULL, which the recovery can make of
// damaged cells; and the rows whose table was lost.
void SayWhatWasNotSalvaged(Session &s, sqlite3 *source, const std::string &target) {
    StopWatch watch;
    OwnDb db;
    std::string why;
    std::vector<std::string> tables;
    if (!OpenSecond(s, target, SQLITE_OPEN_READONLY, db, watch, why) ||
        !Column(
            db.get(),
            "SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
            "ORDER BY rowid",
            "", tables, why)) {
        return;
    }
    for (const std::string &table : tables) {
        const std::string quoted = QuotedName(table);
        long long rows = 0;
        if (StopRequested(s) || !Number(db.get(), "SELECT count(*) FROM " + quoted, rows)) {
            return;
        }
        if (table == "lost_and_found") {
            if (rows > 0) {
                Out(s, "lost_and_found: " + Plural(rows, "row", "rows") +
                           " whose table could not be told (its column rootpgno names the page of the lost "
                           "table).");
            }
            continue;
        }
        long long had = 0;
        if (Number(source, "SELECT count(*) FROM " + quoted, had)) {
            if (had > rows) {
                Out(s, table + ": " + Plural(had - rows, "row", "rows") + " of the " + std::to_string(had) +
                           " that the damaged file counts could not be salvaged.");
            }
        } else {
            std::string gaps;
            long long low = 0;
            long long high = 0;
            if (Number(db.get(), "SELECT min(rowid) FROM " + quoted, low) &&
                Number(db.get(), "SELECT max(rowid) FROM " + quoted, high) && high - low + 1 > rows) {
                gaps = " (" + std::to_string(high - low + 1 - rows) + " of the rowids from " +
                       std::to_string(low) + " to " + std::to_string(high) +
                       " are missing: rows lost, or deleted before the damage)";
            }
            Out(s, table + ": " + Plural(rows, "row", "rows") +
                       " salvaged; the damaged file cannot count its rows, so more may be lost" + gaps + ".");
        }
        std::vector<std::string> columns;
        std::string none;
        if (!Column(db.get(), "SELECT name FROM pragma_table_info(?1)", table, columns, why) ||
            columns.empty()) {
            continue;
        }
        for (const std::string &column : columns) {
            none += (none.empty() ? "" : " AND ") + QuotedName(column) + " IS NULL";
        }
        long long empty = 0;
        long long hadEmpty = 0;
        if (!Number(source, "SELECT count(*) FROM " + quoted + " WHERE " + none, hadEmpty)) {
            hadEmpty = 0;
        }
        if (Number(db.get(), "SELECT count(*) FROM " + quoted + " WHERE " + none, empty) &&
            empty > hadEmpty) {
            Out(s, table + ": " + Plural(empty, "row holds", "rows hold") +
                       " nothing but NULL, which the recovery may have made of damaged data: SELECT rowid, * "
                       "FROM " +
                       quoted + " WHERE " + none + ";");
        }
    }
}

// Puts a database written to its temporary file in the target's place.
bool PlaceDatabase(Session &s, const std::string &temp, const std::string &target) {
    const int error = Files(s).replace(temp, target);
    if (error != 0) {
        DropNewFile(s, temp);
        return SayError(s, "cannot write " + target + ": " + FileReason(error, true) +
                               ". The file was not changed.");
    }
    RemoveJournals(s, target);
    return true;
}

// What the new file holds, once it is in place: "2 tables, 10 rows", or that counting was stopped.
std::string Contents(Session &s, const std::string &target) {
    long long tables = 0;
    long long rows = 0;
    if (!CountTablesAndRows(s, target, tables, rows)) {
        return StopRequested(s) ? "its rows were not counted (stopped)" : "its rows could not be counted";
    }
    return Plural(tables, "table", "tables") + ", " + Plural(rows, "row", "rows");
}

} // namespace

bool BackupCommand(Session &s, const std::vector<std::string> &words, Tally &) {
    std::string target;
    if (!CheckedFileName(s, words[1], true, target)) {
        return false;
    }
    StopWatch watch;
    OwnDb second;
    sqlite3 *source = nullptr;
    if (!SavedState(s, ".backup", second, watch, source)) {
        return false;
    }
    const std::string temp = TempNameFor(target);
    DropNewFile(s, temp);
    StopWatch destWatch;
    OwnDb dest;
    std::string why;
    if (!OpenSecond(s, temp, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, dest, destWatch, why)) {
        Files(s).remove(temp);
        return SayError(s, "cannot write " + target + ": " + why + ".");
    }
    sqlite3_backup *backup = sqlite3_backup_init(dest.get(), "main", source, "main");
    int rc = backup != nullptr ? SQLITE_OK : SQLITE_ERROR;
    bool stopped = false;
    while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
        if (StopRequested(s)) {
            stopped = true;
            break;
        }
        rc = sqlite3_backup_step(backup, kBackupPages);
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
            break;
        }
    }
    if (backup != nullptr) {
        sqlite3_backup_finish(backup);
    }
    std::string message = sqlite3_errmsg(dest.get());
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
        message = LockedReason(s);
    }
    dest.reset();
    if (stopped) {
        DropNewFile(s, temp);
        return SayError(s, "the backup to " + target + " was stopped. The file was not changed.");
    }
    if (rc != SQLITE_DONE) {
        DropNewFile(s, temp);
        return SayError(s, "the backup to " + target + " failed: " + message + ". The file was not changed.");
    }
    if (!PlaceDatabase(s, temp, target)) {
        return false;
    }
    Out(s, "Backed up the saved database to " + target + ": " + Contents(s, target) + ".");
    if (HasUnsavedChanges(s)) {
        Out(s, "(the unsaved changes are not in it)");
    }
    return true;
}

bool RecoverCommand(Session &s, const std::vector<std::string> &words, Tally &) {
    std::string target;
    std::string from;
    if (!CheckedFileName(s, words.back(), true, target) ||
        (words.size() == 3 && !CheckedFileName(s, words[1], false, from))) {
        return false;
    }
    StopWatch watch;
    OwnDb second;
    sqlite3 *source = nullptr;
    if (words.size() == 3) {
        std::string why;
        if (!OpenSecond(s, from, SQLITE_OPEN_READONLY, second, watch, why, RecoverInputVfs())) {
            return SayError(s, "cannot read " + from + ": " + why + ".");
        }
        source = second.get();
    } else if (!SavedState(s, ".recover", second, watch, source)) {
        return false;
    }
    const std::string temp = TempNameFor(target);
    DropNewFile(s, temp);
    sqlite3_recover *recover = sqlite3_recover_init(source, "main", temp.c_str());
    if (recover == nullptr) {
        return SayError(s, "not enough memory to recover.");
    }
    sqlite3_recover_config(recover, SQLITE_RECOVER_LOST_AND_FOUND, const_cast<char *>("lost_and_found"));
    bool stopped = false;
    while (sqlite3_recover_step(recover) == SQLITE_OK) {
        if (StopRequested(s)) {
            stopped = true;
            break;
        }
    }
    const std::string message =
        sqlite3_recover_errmsg(recover) != nullptr ? sqlite3_recover_errmsg(recover) : "";
    const int rc = sqlite3_recover_finish(recover);
    if (stopped || (rc != SQLITE_OK && StopRequested(s))) {
        DropNewFile(s, temp);
        return SayError(s, "the recovery into " + target + " was stopped. The file was not changed.");
    }
    if (rc != SQLITE_OK) {
        DropNewFile(s, temp);
        return SayError(s, "the recovery into " + target + " failed: " + message +
                               ". The file was not changed.");
    }
    if (!PlaceDatabase(s, temp, target)) {
        return false;
    }
    long long tables = 0;
    long long rows = 0;
    if (CountTablesAndRows(s, target, tables, rows)) {
        Out(s, "Recovered " + Plural(tables, "table", "tables") + " with " + Plural(rows, "row", "rows") +
                   " into " + target + ".");
        SayWhatWasNotSalvaged(s, source, target);
    } else {
        Out(s, "Recovered into " + target + " (" + Contents(s, target) + ").");
    }
    return true;
}

} // namespace lite
} // namespace kovsql
