// The dot commands that move data in and out of the database: scripts (.read), CSV (.import, .once),
// SQL text (.dump), copies (.backup, .recover), another database (.open), and how rows show in the
// pane (.mode, .nullvalue, .timer). SQLite's own code does the work: the csv virtual table, dbdump's
// sqlite3_db_dump, the online backup API and sqlite3_recover; the files go through file_output.h.
#include "csv_text.h"
#include "sqlite_internal.h"

#include <sqlite3recover.h>

#include <cstdlib>
#include <memory>

// Declared by hand with C linkage, so that the linker finds the function under its plain name.
// DumpCommand passes null for zTable to dump the whole database, DumpText as the callback and its
// DumpSink as pArg.
extern "C" int sqlite3_db_dump(sqlite3 *db, const char *zSchema, const char *zTable,
                               int (*xCallback)(const char *, void *), void *pArg);

namespace kovsql {

namespace {

using namespace lite;

// How deep .read may run files that .read other files.
constexpr int kReadDepth = 8;

// Closes a connection when its Db goes. sqlite3_close refuses while a statement or a backup on the
// connection is unfinished, so statements are declared after their Db (they are destroyed first)
// and a backup is finished before its Db is reset.
struct CloseDb {
    void operator()(sqlite3 *db) const {
        sqlite3_close(db);
    }
};
using Db = std::unique_ptr<sqlite3, CloseDb>;

// Text from sqlite3_mprintf comes from SQLite's own allocator, so it must go back through
// sqlite3_free and not through delete or free.
struct FreeText {
    void operator()(char *text) const {
        sqlite3_free(text);
    }
};
using SqlText = std::unique_ptr<char, FreeText>;

// The result is false in every case, so a command can say its error and end in one statement:
// return Fail(...).
bool Fail(Session &s, const std::string &message) {
    Out(s, "Error: " + message);
    return false;
}

// "a" "b" quoted for SQL.
std::string Ident(const std::string &name) {
    std::string r = "\"";
    for (char c : name) {
        r += c;
        // A quote inside the name is doubled, so it cannot end the identifier early: a"b becomes
        // "a""b".
        if (c == '"') {
            r += '"';
        }
    }
    return r + "\"";
}

// A second connection to a database file, without reading its schema (a damaged file opens too).
bool OpenSecond(const std::string &utf8, int flags, Db &db, std::string &why, const char *vfs = nullptr) {
    sqlite3 *handle = nullptr;
    const int rc = sqlite3_open_v2(utf8.c_str(), &handle, flags, vfs);
    // SQLite can hand back a connection even when the open fails, so the handle gets its owner
    // before rc is looked at. The error text below is read from that handle; it is null only when
    // there was no memory for it.
    db.reset(handle);
    if (rc != SQLITE_OK) {
        why = handle != nullptr ? sqlite3_errmsg(handle) : "not enough memory";
        return false;
    }
    // With a timeout set, a lock that another connection holds for a moment is waited for instead
    // of failing the first read at once.
    sqlite3_busy_timeout(handle, kBusyTimeoutMs);
    return true;
}

// The saved state of the open database: a second connection to its file (the unsaved changes of the
// session's connection are invisible to it), or the session's own connection for a database in
// memory with nothing unsaved. False, said, when there is none.
bool SavedState(Session &s, const char *command, Db &second, sqlite3 *&db) {
    // No second connection can reach a private database in memory. With autocommit on no
    // transaction is open, so what the session's connection sees is also the saved state.
    if (s.inMemory) {
        if (!sqlite3_get_autocommit(s.db)) {
            return Fail(s, std::string("the database is in memory and a transaction is open: SAVE (or "
                                       "ROLLBACK) first, then ") +
                               command + ".");
        }
        // The pointer is only lent here: second stays empty, so the session's connection is not
        // closed when the caller's Db goes.
        db = s.db;
        return true;
    }
    std::string why;
    const char *file = sqlite3_db_filename(s.db, "main");
    if (!OpenSecond(file != nullptr ? file : "", SQLITE_OPEN_READONLY, second, why)) {
        return Fail(s, "cannot read the database file: " + why);
    }
    // db points at the connection that second owns, so the caller must keep second alive for as
    // long as it uses db.
    db = second.get();
    return true;
}

// The file's text: UTF-8 without its byte-order mark, or, when it is not UTF-8, the console's code page.
bool ReadText(Session &s, const std::string &full, std::string &text, bool *converted = nullptr) {
    std::string why;
    std::string bytes;
    if (!ReadWholeFile(s, full, bytes, why)) {
        return Fail(s, "cannot read " + full + ": " + why + ".");
    }
    text = WithoutBom(bytes);
    const bool utf8 = IsUtf8(text);
    if (!utf8) {
        text = s.codec.toUtf8(text);
    }
    // ImportCommand needs to know this: after a conversion the text in memory no longer has the
    // same bytes as the file on disk.
    if (converted != nullptr) {
        *converted = !utf8;
    }
    return true;
}

// A name checked for reading or writing, made absolute.
bool FileArg(Session &s, const std::string &name, bool writing, std::string &full) {
    std::string why;
    if (!CheckFileName(s, name, writing, full, why)) {
        return Fail(s, std::string(writing ? "cannot write " : "cannot read ") + name + ": " + why + ".");
    }
    return true;
}

// Runs a file's text through RunText, the depth counter raised around it. The count of what ran is
// said only when the whole file succeeded.
bool ReadCommand(Session &s, const std::vector<std::string> &args) {
    if (args.size() != 2) {
        return Fail(s, ".read takes one file: .read FILE");
    }
    std::string full;
    std::string text;
    if (!FileArg(s, args[1], false, full) || !ReadText(s, full, text)) {
        return false;
    }
    // The counter holds the files already running, so with a limit of 8 the eighth nested file
    // still runs and a ninth is refused. This also ends a file that reads itself.
    if (s.readDepth >= kReadDepth) {
        return Fail(s, ".read runs files " + std::to_string(kReadDepth) + " deep at most; " + full +
                           " is deeper.");
    }
    // Nothing may return between the increment and the decrement, or the session would keep a
    // depth that it is no longer at.
    ++s.readDepth;
    Tally tally;
    const bool ok = RunText(s, text, tally);
    --s.readDepth;
    if (ok) {
        Out(s, "(" + std::to_string(tally.ran) + " ran from " + full + ")");
    }
    return ok;
}

// One record of a CSV file as ParseCsv found it.
struct CsvLine {
    long line = 0;
    std::size_t fields = 0;
    std::size_t begin = 0;
    bool done = false;
};

// Undoes an import that failed (its own savepoint); the command's savepoint and an empty transaction
// are ended with the command.
bool ImportFailed(Session &s, const std::string &message) {
    // ROLLBACK TO undoes the changes but leaves the savepoint on the stack; RELEASE then takes it
    // off. Callers put sqlite3_errmsg into the message before they call, because these two
    // statements replace the connection's error text.
    Run(s, "ROLLBACK TO kov_import");
    Run(s, "RELEASE kov_import");
    return Fail(s, message + " Nothing was imported.");
}

// Works in two phases. The whole file is parsed and every record to import is checked before the
// database is touched, so those errors need no undoing. Then the table, if missing, and the rows
// are written inside the savepoint kov_import, and a failure there goes through ImportFailed. The
// rows pass through a temporary csv virtual table and a single INSERT ... SELECT.
bool ImportCommand(Session &s, const std::vector<std::string> &args) {
    char sep = ',';
    long long skip = 0;
    std::vector<std::string> names;
    // Options and names may stand in any order; what is not an option is collected, and exactly
    // two names must remain, file then table. Of several separator options the last one counts.
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string &a = args[i];
        if (a == "--csv") {
            sep = ',';
        } else if (a == "--tab") {
            sep = '\t';
        } else if (a == "--sep" || a == "--skip") {
            if (i + 1 >= args.size()) {
                return Fail(s, a + " needs a value (.help shows the form of .import)");
            }
            const std::string &v = args[++i];
            if (a == "--sep") {
                if (v == "\\t") {
                    sep = '\t';
                } else if (v.size() == 1 && v[0] != '"' && v[0] != '\n' && v[0] != '\r') {
                    // A quote or a line break cannot be the separator, because CSV itself gives
                    // them a meaning.
                    sep = v[0];
                } else {
                    return Fail(s, "--sep takes one character (or \\t), not " + v);
                }
            } else {
                char *end = nullptr;
                skip = std::strtoll(v.c_str(), &end, 10);
                // strtoll stops at the first byte that is no digit, so "3x" is caught by *end. An
                // empty text also stops at its end and needs its own test. Negative values must go
                // because the number becomes an unsigned index below.
                if (v.empty() || *end != '\0' || skip < 0) {
                    return Fail(s, "--skip takes a number of lines, not " + v);
                }
            }
        } else if (a.size() > 1 && a.rfind("--", 0) == 0) {
            return Fail(s, "unknown option " + a + " for .import (--csv, --tab, --sep C, --skip N)");
        } else {
            names.push_back(a);
        }
    }
    if (names.size() != 2) {
        return Fail(s,
                    ".import takes a file and a table: .import [--csv|--tab|--sep C] [--skip N] FILE TABLE");
    }
    const std::string &table = names[1];
    std::string full;
    std::string text;
    bool converted = false;
    if (!FileArg(s, names[0], false, full) || !ReadText(s, full, text, &converted)) {
        return false;
    }
    // The records, their lines and field counts; the header's names.
    std::vector<CsvLine> records;
    std::vector<std::string> header;
    long errorLine = 0;
    std::string why;
    const auto first = static_cast<std::size_t>(skip);
    // The first pass keeps no data rows, only where each record starts, its line and its field
    // count. A record is open until a field arrives with ends set; the next field then begins a
    // new one.
    const bool parsed = ParseCsv(
        text, sep,
        [&](std::string &field, bool ends, long line, std::size_t begin) {
            if (records.empty() || records.back().done) {
                records.push_back(CsvLine{line, 0, begin, false});
            }
            ++records.back().fields;
            // Holds while the record at index first is being read: with --skip 2 the header comes
            // from the third record. The names are collected even if the table exists, and are
            // then not used.
            if (records.size() == first + 1) {
                header.push_back(field);
            }
            records.back().done = ends;
        },
        errorLine, why);
    if (!parsed) {
        return Fail(s, full + " is not CSV at line " + std::to_string(errorLine) + ": " + why + ".");
    }
    // The table: its columns if it is there, else made from the header row.
    sqlite3_stmt *probe = nullptr;
    // The statement is prepared and not stepped: preparing it is enough to learn whether the table
    // exists and how many columns it has. The main. prefix keeps a temporary table of the same
    // name from being taken for it.
    const std::string select = "SELECT * FROM main." + Ident(table);
    const int rc = sqlite3_prepare_v2(s.db, select.c_str(), -1, &probe, nullptr);
    const Statement probed(probe);
    const bool exists = rc == SQLITE_OK;
    // Only a missing table may lead to making one. Any other error, such as a database that cannot
    // be read, is told as it is.
    if (!exists && std::string(sqlite3_errmsg(s.db)).rfind("no such table", 0) != 0) {
        return Fail(s, std::string(sqlite3_errmsg(s.db)));
    }
    if (!exists && first >= records.size()) {
        return Fail(s, full + " has no header row to make the table " + table + " from.");
    }
    const std::size_t width = exists ? static_cast<std::size_t>(sqlite3_column_count(probe)) : header.size();
    // The index of the first record to import. With --skip 1 it is 1 for an existing table, and 2
    // for a new one, whose header is record 1.
    const std::size_t data = first + (exists ? 0 : 1);
    // One record of the wrong width refuses the whole import, while there is still nothing to roll
    // back. Skipped records and the header are not checked.
    for (std::size_t r = data; r < records.size(); ++r) {
        if (records[r].fields != width) {
            return Fail(s, full + " line " + std::to_string(records[r].line) + " has " +
                               Plural(static_cast<long long>(records[r].fields), "field", "fields") + ", " +
                               (exists ? "the table " + table + " has " : "its header has ") +
                               std::to_string(width) + ". Nothing was imported.");
        }
    }
    // The csv virtual table reads the file itself when it is UTF-8 CSV from its first line on; else the
    // rows from the first one imported on, as comma-separated text.
    const bool any = data < records.size();
    // The virtual table would read the bytes on disk, so the file serves only if it is
    // comma-separated, nothing is skipped and its text needed no conversion. In the other cases
    // the rows are handed over as text.
    const bool fromFile = sep == ',' && first == 0 && !converted;
    std::string rows;
    if (any && !fromFile) {
        if (sep == ',') {
            // With commas already in place, the tail of the text from the first imported record on
            // can be used as it stands.
            rows = text.substr(records[data].begin);
        } else {
            std::size_t record = 0;
            // A second pass over the same text writes the fields again with commas between them;
            // AppendCsvField takes care of each field's text. record counts the finished records,
            // so those before data are passed over. The result is not looked at, since the same
            // text was parsed with the same separator above.
            ParseCsv(
                text, sep,
                [&](std::string &field, bool ends, long, std::size_t) {
                    if (record >= data) {
                        AppendCsvField(rows, field.data(), field.size());
                        rows += ends ? "\n" : ",";
                    }
                    record += ends ? 1 : 0;
                },
                errorLine, why);
        }
    }
    // The text can be large and the steps below hold further copies of the rows, so its memory is
    // given back first; clear alone would keep the capacity.
    text.clear();
    text.shrink_to_fit();
    // A change like any other: inside the transaction behind SAVE and the command's savepoint.
    if (!PlaceCommandSavepoint(s) || !Run(s, "SAVEPOINT kov_import")) {
        return Fail(s, ErrorMessage(s));
    }
    if (!exists) {
        std::string create = "CREATE TABLE main." + Ident(table) + "(";
        for (std::size_t c = 0; c < header.size(); ++c) {
            // Each header field becomes a quoted TEXT column, so names with blanks or quotes work.
            // If two names are the same, SQLite refuses the table and the import is undone.
            create += (c > 0 ? ", " : "") + Ident(header[c]) + " TEXT";
        }
        if (!Run(s, (create + ")").c_str())) {
            return ImportFailed(s, std::string("cannot make the table ") + table + ": " +
                                       sqlite3_errmsg(s.db) + ".");
        }
    }
    sqlite3_int64 imported = 0;
    // A file with nothing after its header still makes the new table; it then reports 0 rows.
    if (any) {
        // The virtual table gets made-up column names, CREATE TABLE x(c1,c2,c3) for a width of 3.
        // They need not match the real ones, because INSERT ... SELECT * pairs columns by
        // position.
        std::string schema = "CREATE TABLE x(";
        for (std::size_t c = 0; c < width; ++c) {
            schema += (c > 0 ? ",c" : "c") + std::to_string(c + 1);
        }
        schema += ")";
        // %Q puts the text in single quotes and doubles those inside it, so file names and data
        // cannot break out of the statement. When the file is read directly, a new table needs
        // header=yes to pass over the row that named its columns; the rows handed over as text
        // start after it already.
        const SqlText vtab(
            fromFile
                ? sqlite3_mprintf(
                      "CREATE VIRTUAL TABLE temp.kov_import USING csv(filename=%Q, schema=%Q, header=%s)",
                      full.c_str(), schema.c_str(), exists ? "no" : "yes")
                : sqlite3_mprintf(
                      "CREATE VIRTUAL TABLE temp.kov_import USING csv(data=%Q, schema=%Q, header=no)",
                      rows.c_str(), schema.c_str()));
        // The statement text now holds its own copy of the rows.
        rows.clear();
        rows.shrink_to_fit();
        if (vtab == nullptr || !Run(s, vtab.get())) {
            return ImportFailed(s, std::string("cannot read ") + full + ": " + sqlite3_errmsg(s.db) + ".");
        }
        const std::string insert = "INSERT INTO main." + Ident(table) + " SELECT * FROM temp.kov_import";
        if (!Run(s, insert.c_str())) {
            return ImportFailed(s, std::string("cannot import into ") + table + ": " + sqlite3_errmsg(s.db) +
                                       ".");
        }
        // Counts the rows of the INSERT that has just finished.
        imported = sqlite3_changes64(s.db);
        // Frees the name temp.kov_import for the next import. On the failure paths the rollback
        // removes the virtual table, as it was made inside the savepoint.
        Run(s, "DROP TABLE temp.kov_import");
    }
    // RELEASE does not commit: the rows join the transaction around the savepoint and stay unsaved
    // until SAVE.
    if (!Run(s, "RELEASE kov_import")) {
        return ImportFailed(s, sqlite3_errmsg(s.db));
    }
    // An import of no rows into an existing table changed nothing, so it does not count as
    // unsaved; making an empty table does.
    if (imported > 0 || !exists) {
        ++s.unsavedStatements;
    }
    Out(s, "Imported " + Plural(imported, "row", "rows") + " into " + table +
               (exists ? ""
                       : " (a new table of " + Plural(static_cast<long long>(width), "column", "columns") +
                             " named by the header row)") +
               " from " + full + ".");
    return true;
}

// Checks the target and remembers it in the session, without opening it. A second .once before any
// output replaces the first.
bool OnceCommand(Session &s, const std::vector<std::string> &args) {
    bool bom = false;
    std::vector<std::string> names;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--bom") {
            bom = true;
        } else if (args[i].size() > 1 && args[i].rfind("--", 0) == 0) {
            return Fail(s, "unknown option " + args[i] + " for .once (--bom)");
        } else {
            names.push_back(args[i]);
        }
    }
    if (names.size() != 1) {
        return Fail(s, ".once takes one file: .once [--bom] FILE");
    }
    std::string full;
    if (!FileArg(s, names[0], true, full)) {
        return false;
    }
    s.onceFile = full;
    s.onceBom = bom;
    Out(s, "The next statement's rows (or .dump) go to " + full + ".");
    return true;
}

// dbdump's text on its way to the pane, line by line, or to the .once file.
struct DumpSink {
    // With file set, the text goes there unchanged. With file null it goes to the session's pane,
    // and pending holds the part of a line whose end has not come yet.
    Session *s = nullptr;
    OutFile *file = nullptr;
    std::string pending;
};

// The callback that sqlite3_db_dump calls with each piece of text; it returns 0 while all is well
// and 1 once writing to the file has failed.
int DumpText(const char *text, void *arg) {
    auto *sink = static_cast<DumpSink *>(arg);
    if (sink->file != nullptr) {
        Put(*sink->file, text);
        return sink->file->error == 0 ? 0 : 1;
    }
    // A piece need not end at a line's end. After "CREATE TABLE a(" and then "x);\nINS" the pane
    // gets the line "CREATE TABLE a(x);" and "INS" waits for the next piece.
    sink->pending += text;
    std::size_t b = 0;
    std::size_t e;
    while ((e = sink->pending.find('\n', b)) != std::string::npos) {
        Out(*sink->s, sink->pending.substr(b, e - b));
        b = e + 1;
    }
    sink->pending.erase(0, b);
    return 0;
}

// Picks the connection to read, checks all the table names, and only then opens the .once file, if
// one is set. The dump runs through DumpText, and the file is put in place by CommitOut only after
// everything was written.
bool DumpCommand(Session &s, const std::vector<std::string> &args) {
    const std::vector<std::string> tables(args.begin() + 1, args.end());
    Db copy;
    sqlite3 *db = s.db;
    // sqlite3_db_dump reads in a transaction of its own, which cannot begin while changes are unsaved:
    // it reads a copy in memory of the database as this connection sees it, unsaved changes and all.
    if (!sqlite3_get_autocommit(s.db)) {
        std::string why;
        if (!OpenSecond(":memory:", SQLITE_OPEN_READWRITE, copy, why)) {
            return Fail(s, "cannot dump: " + why);
        }
        sqlite3_int64 size = 0;
        unsigned char *bytes = sqlite3_serialize(s.db, "main", &size, 0);
        // FREEONCLOSE hands the buffer to SQLite, which frees it when copy closes, and also when
        // this call fails; it must not be freed here. copy has to live until the dump is over.
        if (bytes == nullptr ||
            sqlite3_deserialize(copy.get(), "main", bytes, size, size,
                                SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_READONLY) != SQLITE_OK) {
            return Fail(s, std::string("cannot dump: ") +
                               (bytes == nullptr ? "not enough memory" : sqlite3_errmsg(copy.get())));
        }
        db = copy.get();
    }
    for (const std::string &t : tables) {
        sqlite3_stmt *probe = nullptr;
        // The name is compared without regard to ASCII case, as SQLite itself does for table
        // names. It is bound as a value, so it needs no quoting.
        sqlite3_prepare_v2(
            db, "SELECT 1 FROM sqlite_schema WHERE type = 'table' AND tbl_name = ?1 COLLATE NOCASE", -1,
            &probe, nullptr);
        const Statement found(probe);
        if (probe != nullptr) {
            sqlite3_bind_text(probe, 1, t.c_str(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
        }
        if (probe == nullptr || sqlite3_step(probe) != SQLITE_ROW) {
            // A dump that fails here still uses up the .once target; otherwise the next
            // statement's rows would land in that file unexpectedly.
            s.onceFile.clear();
            return Fail(s, "no table named " + t + ".");
        }
    }
    OutFile file;
    DumpSink sink;
    sink.s = &s;
    if (!s.onceFile.empty()) {
        const std::string target = s.onceFile;
        // Cleared before the file is opened, so the target serves once even when it cannot be
        // opened.
        s.onceFile.clear();
        std::string why;
        if (!OpenOut(s, file, target, why)) {
            return Fail(s, "cannot write " + target + ": " + why + ".");
        }
        sink.file = &file;
    }
    int rc = SQLITE_OK;
    if (tables.empty()) {
        rc = sqlite3_db_dump(db, "main", nullptr, DumpText, &sink);
    }
    // The tables go to the same sink one after another, in the order given; after the first
    // failure the rest are passed over.
    for (const std::string &t : tables) {
        if (rc == SQLITE_OK) {
            rc = sqlite3_db_dump(db, "main", t.c_str(), DumpText, &sink);
        }
    }
    // Text after the last line break is still waiting here and would be lost without this. With a
    // file, pending stays empty.
    if (!sink.pending.empty()) {
        Out(s, sink.pending);
    }
    // A write error is told before a dump error, since the failed write is the cause that the user
    // can act on. CommitOut is not reached on this path.
    if (rc != SQLITE_OK || (sink.file != nullptr && file.error != 0)) {
        return Fail(s, sink.file != nullptr && file.error != 0
                           ? "cannot write " + file.target + ": " + FileReason(file.error, true) +
                                 ". The file was not changed."
                           : std::string("the dump failed: ") + sqlite3_errmsg(db));
    }
    if (sink.file != nullptr) {
        std::string why;
        if (!CommitOut(file, why)) {
            return Fail(s, "cannot write " + file.target + ": " + why + ". The file was not changed.");
        }
        Out(s, "The dump is written to " + file.target + ".");
    }
    return true;
}

// Removes what a database file leaves beside it.
void RemoveJournals(const Session &s, const std::string &file) {
    for (const char *suffix : {"-journal", "-wal", "-shm"}) {
        Files(s).remove(file + suffix);
    }
}

// The tables of a database and their rows, for the answers of .backup and .recover.
void Count(const std::string &file, long long &tables, long long &rows) {
    tables = 0;
    rows = 0;
    Db db;
    std::string why;
    if (!OpenSecond(file, SQLITE_OPEN_READONLY, db, why)) {
        return;
    }
    sqlite3_stmt *list = nullptr;
    // The underscore is a wildcard in LIKE, so it is escaped to mean itself: SQLite's own tables
    // such as sqlite_sequence are left out.
    sqlite3_prepare_v2(
        db.get(),
        "SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'", -1,
        &list, nullptr);
    const Statement listed(list);
    while (list != nullptr && sqlite3_step(list) == SQLITE_ROW) {
        ++tables;
        const auto *name = reinterpret_cast<const char *>(sqlite3_column_text(list, 0));
        const std::string sql = "SELECT count(*) FROM " + Ident(name != nullptr ? name : "");
        sqlite3_stmt *count = nullptr;
        sqlite3_prepare_v2(db.get(), sql.c_str(), -1, &count, nullptr);
        const Statement counted(count);
        if (count != nullptr && sqlite3_step(count) == SQLITE_ROW) {
            rows += sqlite3_column_int64(count, 0);
        }
    }
}

// Puts a database written to its temporary file in the target's place.
bool PlaceDatabase(Session &s, const std::string &temp, const std::string &target) {
    const int error = Files(s).replace(temp, target);
    if (error != 0) {
        Files(s).remove(temp);
        RemoveJournals(s, temp);
        return Fail(s, "cannot write " + target + ": " + FileReason(error, true) +
                           ". The file was not changed.");
    }
    // Journals beside the target belong to the database that was just replaced, and SQLite could
    // apply them to the new one. They go only after the replacement succeeded, because until then
    // the old file may still need them.
    RemoveJournals(s, target);
    return true;
}

// Writes the copy to a temporary name and lets PlaceDatabase move it over the target, so a failure
// at any step before that leaves the target as it was.
bool BackupCommand(Session &s, const std::vector<std::string> &args) {
    if (args.size() != 2) {
        return Fail(s, ".backup takes one file: .backup FILE");
    }
    std::string target;
    if (!FileArg(s, args[1], true, target)) {
        return false;
    }
    Db second;
    sqlite3 *source = nullptr;
    if (!SavedState(s, ".backup", second, source)) {
        return false;
    }
    const std::string temp = TempNameFor(target);
    // Remains of an earlier run must go first: the open below would accept an existing file, and
    // SQLite might apply a journal lying beside it.
    Files(s).remove(temp);
    RemoveJournals(s, temp);
    Db dest;
    std::string why;
    if (!OpenSecond(temp, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, dest, why)) {
        Files(s).remove(temp);
        return Fail(s, "cannot write " + target + ": " + why + ".");
    }
    sqlite3_backup *backup = sqlite3_backup_init(dest.get(), "main", source, "main");
    // A page count of -1 copies everything in a single step, so SQLITE_DONE is the only success. A
    // lock is not retried here beyond the busy timeout.
    int rc = backup != nullptr ? sqlite3_backup_step(backup, -1) : SQLITE_ERROR;
    if (backup != nullptr) {
        sqlite3_backup_finish(backup);
    }
    // The text belongs to dest, where the finished backup leaves its error, so it is copied before
    // dest is closed.
    std::string message = sqlite3_errmsg(dest.get());
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
        message = "the database file is locked (unsaved changes that spilled into it hold it: SAVE or "
                  "ROLLBACK first)";
    }
    // The new file must be closed before it is renamed or removed; Windows can refuse both for a
    // file that is still open.
    dest.reset();
    if (rc != SQLITE_DONE) {
        Files(s).remove(temp);
        RemoveJournals(s, temp);
        return Fail(s, "the backup to " + target + " failed: " + message + ". The file was not changed.");
    }
    if (!PlaceDatabase(s, temp, target)) {
        return false;
    }
    long long tables = 0;
    long long rows = 0;
    Count(target, tables, rows);
    Out(s, "Backed up the saved database to " + target + ": " + Plural(tables, "table", "tables") + ", " +
               Plural(rows, "row", "rows") + ".");
    if (Unsaved(s)) {
        Out(s, "(the unsaved changes are not in it)");
    }
    return true;
}

// Takes the damaged file from the first argument when there are two, else the saved state of the
// open database. The last argument is the new file in both forms.
bool RecoverCommand(Session &s, const std::vector<std::string> &args) {
    if (args.size() != 2 && args.size() != 3) {
        return Fail(s,
                    ".recover takes the new file, and first the damaged one unless it is the open database: "
                    ".recover [DAMAGED] NEW");
    }
    std::string target;
    std::string from;
    if (!FileArg(s, args.back(), true, target) || (args.size() == 3 && !FileArg(s, args[1], false, from))) {
        return false;
    }
    Db second;
    sqlite3 *source = nullptr;
    if (args.size() == 3) {
        std::string why;
        if (!OpenSecond(from, SQLITE_OPEN_READONLY, second, why, RecoverInputVfs())) {
            return Fail(s, "cannot read " + from + ": " + why + ".");
        }
        source = second.get();
    } else if (!SavedState(s, ".recover", second, source)) {
        return false;
    }
    const std::string temp = TempNameFor(target);
    Files(s).remove(temp);
    RemoveJournals(s, temp);
    sqlite3_recover *recover = sqlite3_recover_init(source, "main", temp.c_str());
    if (recover == nullptr) {
        return Fail(s, "not enough memory to recover.");
    }
    // Rows on pages that can be tied to no table are kept in a table named lost_and_found instead
    // of being dropped.
    sqlite3_recover_config(recover, SQLITE_RECOVER_LOST_AND_FOUND, const_cast<char *>("lost_and_found"));
    // The result is not needed here, because sqlite3_recover_finish returns the error of the run.
    // The message has to be copied before that call, which frees the handle and its text.
    sqlite3_recover_run(recover);
    const std::string message =
        sqlite3_recover_errmsg(recover) != nullptr ? sqlite3_recover_errmsg(recover) : "";
    const int rc = sqlite3_recover_finish(recover);
    if (rc != SQLITE_OK) {
        Files(s).remove(temp);
        RemoveJournals(s, temp);
        return Fail(s, "the recovery into " + target + " failed: " + message + ". The file was not changed.");
    }
    if (!PlaceDatabase(s, temp, target)) {
        return false;
    }
    long long tables = 0;
    long long rows = 0;
    Count(target, tables, rows);
    Out(s, "Recovered " + Plural(tables, "table", "tables") + " with " + Plural(rows, "row", "rows") +
               " into " + target + ".");
    return true;
}

// Opens the new database in a session of its own, closes the old one, then moves the connection
// over. Only the fields of the database are replaced, so the output mode, the NULL text and the
// timer stay as the user set them.
bool OpenCommand(Session &s, const std::vector<std::string> &args) {
    if (args.size() != 2) {
        return Fail(s, ".open takes one database file: .open FILE");
    }
    // Without closeAsking nobody can ask the user about unsaved changes, so the command refuses;
    // with it, the question comes later, once the new database is known to open.
    if (Unsaved(s) && !s.closeAsking) {
        return Fail(s, "changes are unsaved: SAVE or ROLLBACK first, then .open.");
    }
    std::string full = args[1];
    // The name for a database in memory is no file, so it skips the file checks.
    if (full != kMemoryDatabaseName && !FileArg(s, args[1], false, full)) {
        return false;
    }
    // The new database is opened first: when it cannot be, the open one stays as it is.
    Session fresh;
    fresh.codec = s.codec;
    fresh.out = s.out;
    fresh.side = s.side;
    fresh.files = s.files;
    std::string why;
    if (!OpenDatabase(fresh, full, s.codec.fromUtf8(full), why)) {
        Out(s, "Error: cannot open the database " + full + ": " + s.codec.toUtf8(why) +
                   ". The file was not changed, and the open database stays open.");
        if (fresh.salvageable) {
            Out(s, "To salvage what can be read of it: .recover \"" + full + "\" NEW-FILE");
        }
        return false;
    }
    // The open one closes as at the console's close: unsaved changes are offered for saving.
    if (!(s.closeAsking ? s.closeAsking(s) : CloseDatabase(s))) {
        CloseDatabase(fresh);
        return Fail(s, "the open database cannot be closed, so it stays open.");
    }
    s.backend = fresh.backend;
    s.db = fresh.db;
    s.shownName = fresh.shownName;
    s.inMemory = fresh.inMemory;
    s.unsavedStatements = 0;
    s.salvageable = false;
    ForgetTransaction(s);
    // The connection now belongs to s. Clearing these leaves a single session holding it.
    fresh.backend = nullptr;
    fresh.db = nullptr;
    WriteStartLines(s);
    return true;
}

// Without an argument only tells the current mode; with one sets it first.
bool ModeCommand(Session &s, const std::vector<std::string> &args) {
    // The order must match the values of OutputMode: the index found here is cast to the enum, and
    // the enum is used as an index for the answer.
    static const char *const kNames[] = {"table", "csv", "line", "list"};
    if (args.size() > 2) {
        return Fail(s, ".mode takes one of table, csv, line, list");
    }
    if (args.size() == 2) {
        std::size_t m = 0;
        while (m < 4 && args[1] != kNames[m]) {
            ++m;
        }
        if (m == 4) {
            return Fail(s, ".mode takes one of table, csv, line, list, not " + args[1]);
        }
        s.mode = static_cast<OutputMode>(m);
    }
    Out(s, std::string("Rows show as ") + kNames[static_cast<int>(s.mode)] + ".");
    return true;
}

} // namespace

std::vector<std::string> DataHelp() {
    return {
        ".read FILE           run the SQL (and dot commands) of a file, UTF-8 or the console's code page",
        ".import FILE TABLE   CSV rows into TABLE (made from the header row if missing); --tab, --sep C, "
        "--skip N",
        ".once [--bom] FILE   the next statement's rows (or .dump) to FILE as CSV (UTF-8, CR LF)",
        ".dump [TABLE...]     the database, or the tables, as SQL that sqlite3 replays",
        ".backup FILE         a copy of the saved database in FILE (unsaved changes stay unsaved)",
        ".recover [FROM] NEW  what can be read of a damaged database (FROM, or the open one) into NEW",
        ".open FILE           open another database in place of this one (unsaved changes: as at close)",
        ".mode MODE           how rows show: table, csv, line (column = value) or list (a|b)",
        ".nullvalue TEXT      how NULL shows in the pane (\"\" for nothing)",
        ".timer on|off        the time of each statement after its answer",
        "File names are relative to the working folder; put one in \"...\" when it holds blanks.",
    };
}

// Gives an empty text when there is nothing to salvage, and otherwise starts with a blank, so it
// can be appended to an error message as it is.
std::string RecoverHint(const Session &s, const std::string &shownName) {
    if (!s.salvageable) {
        return "";
    }
    return " To salvage what can be read of it, start KovAPI with another database (a new one will do) and "
           "run: .recover \"" +
           shownName + "\" salvaged.db";
}

// The return value tells whether the command is one of these, and ok whether it succeeded. A
// failed command therefore returns true with ok false; for a foreign one ok is left alone.
bool RunDataDot(Session &s, const std::string &line, bool &ok) {
    std::size_t end = 0;
    while (end < line.size() && !IsBlank(line[end])) {
        ++end;
    }
    const std::string name = line.substr(0, end);
    static const char *const kCommands[] = {".read",    ".import", ".once", ".dump",      ".backup",
                                            ".recover", ".open",   ".mode", ".nullvalue", ".timer"};
    bool mine = false;
    for (const char *c : kCommands) {
        // The whole first word must match, in lower case: .opened and .OPEN are not taken for
        // .open.
        mine = mine || name == c;
    }
    if (!mine) {
        return false;
    }
    std::vector<std::string> args;
    std::string why;
    if (!SplitArgs(line, args, why)) {
        ok = Fail(s, name + ": " + why + ".");
        return true;
    }
    // SQLite's own code does their work: another back end (ODBC) has none of it.
    if (s.db == nullptr && name != ".timer") {
        ok = Fail(s, name + " works on a SQLite database; this session's database is not one.");
        return true;
    }
    // args[0] is the command itself, which is why the commands count one more than their
    // arguments: .read FILE gives two.
    if (name == ".read") {
        ok = ReadCommand(s, args);
    } else if (name == ".import") {
        ok = ImportCommand(s, args);
    } else if (name == ".once") {
        ok = OnceCommand(s, args);
    } else if (name == ".dump") {
        ok = DumpCommand(s, args);
    } else if (name == ".backup") {
        ok = BackupCommand(s, args);
    } else if (name == ".recover") {
        ok = RecoverCommand(s, args);
    } else if (name == ".open") {
        ok = OpenCommand(s, args);
    } else if (name == ".mode") {
        ok = ModeCommand(s, args);
    } else if (name == ".nullvalue") {
        if (args.size() != 2) {
            ok = Fail(s, ".nullvalue takes one text (\"\" for none)");
        } else {
            s.nullText = args[1];
            Out(s, "NULL shows as " + (s.nullText.empty() ? std::string("nothing") : s.nullText) + ".");
            ok = true;
        }
    } else {
        // What is left by elimination is .timer. A name added to kCommands without a branch of its
        // own would end up here.
        if (args.size() != 2 || (args[1] != "on" && args[1] != "off")) {
            ok = Fail(s, ".timer takes on or off");
        } else {
            s.timer = args[1] == "on";
            Out(s, s.timer ? "Each statement's time is shown after its answer."
                           : "Statement times are not shown.");
            ok = true;
        }
    }
    return true;
}

} // namespace kovsql
