// .dump: the database, or some of its tables, as SQL text that Debian's sqlite3 replays, written by
// SQLite's own dbdump (sqlite3_db_dump) to the pane line by line or to the .once file.
#include "core/dot_commands.h"
#include "core/files.h"
#include "core/transaction.h"
#include "sqlite/sqlite_connection.h"

extern "C" int sqlite3_db_dump(sqlite3 *db, const char *zSchema, const char *zTable,
                               int (*xCallback)(const char *, void *), void *pArg);

namespace kovsql {
namespace lite {

namespace {

// dbdump's text on its way to the pane, line by line, or to the .once file.
struct DumpSink {
    Session *s = nullptr;
    OutFile *file = nullptr;
    std::string pending;
};

int DumpText(const char *text, void *arg) {
    auto *sink = static_cast<DumpSink *>(arg);
    if (sink->file != nullptr) {
        Put(*sink->file, text);
        return sink->file->error == 0 ? 0 : 1;
    }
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

} // namespace

bool DumpCommand(Session &s, const std::vector<std::string> &words, Tally &) {
    const std::vector<std::string> tables(words.begin() + 1, words.end());
    StopWatch watch;
    OwnDb copy;
    sqlite3 *db = Db(s);
    // sqlite3_db_dump reads in a transaction of its own, which cannot begin while changes are unsaved:
    // it reads a copy in memory of the database as this connection sees it, unsaved changes and all.
    if (InTransaction(s)) {
        std::string why;
        if (!OpenSecond(s, ":memory:", SQLITE_OPEN_READWRITE, copy, watch, why)) {
            return SayError(s, "cannot dump: " + why);
        }
        sqlite3_int64 size = 0;
        unsigned char *bytes = sqlite3_serialize(Db(s), "main", &size, 0);
        if (bytes == nullptr ||
            sqlite3_deserialize(copy.get(), "main", bytes, size, size,
                                SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_READONLY) != SQLITE_OK) {
            return SayError(s, std::string("cannot dump: ") +
                                   (bytes == nullptr ? "not enough memory" : sqlite3_errmsg(copy.get())));
        }
        db = copy.get();
    }
    for (const std::string &t : tables) {
        sqlite3_stmt *probe = nullptr;
        sqlite3_prepare_v2(
            db, "SELECT 1 FROM sqlite_schema WHERE type = 'table' AND tbl_name = ?1 COLLATE NOCASE", -1,
            &probe, nullptr);
        const PreparedSql found(probe);
        if (probe != nullptr) {
            sqlite3_bind_text(probe, 1, t.c_str(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
        }
        if (probe == nullptr || sqlite3_step(probe) != SQLITE_ROW) {
            s.once = PendingOnce();
            return SayError(s, "no table named " + t + ".");
        }
    }
    OutFile file;
    DumpSink sink;
    sink.s = &s;
    if (!s.once.path.empty()) {
        const std::string target = s.once.path;
        s.once = PendingOnce();
        std::string why;
        if (!OpenOut(s, file, target, why)) {
            return SayError(s, "cannot write " + target + ": " + why + ".");
        }
        sink.file = &file;
    }
    int rc = SQLITE_OK;
    if (tables.empty()) {
        rc = sqlite3_db_dump(db, "main", nullptr, DumpText, &sink);
    }
    for (const std::string &t : tables) {
        if (rc == SQLITE_OK) {
            rc = sqlite3_db_dump(db, "main", t.c_str(), DumpText, &sink);
        }
    }
    if (!sink.pending.empty()) {
        Out(s, sink.pending);
    }
    // dbdump ends a table's rows at an interrupted step without a word: a stop is looked for itself.
    if (StopRequested(s)) {
        return SayError(s, std::string("the dump was stopped") +
                               (sink.file != nullptr ? "; " + file.target + " was not changed." : "."));
    }
    if (rc != SQLITE_OK || (sink.file != nullptr && file.error != 0)) {
        return SayError(s, sink.file != nullptr && file.error != 0
                               ? "cannot write " + file.target + ": " + FileReason(file.error, true) +
                                     ". The file was not changed."
                               : std::string("the dump failed: ") + sqlite3_errmsg(db));
    }
    if (sink.file != nullptr) {
        std::string why;
        if (!CommitOut(file, why)) {
            return SayError(s, "cannot write " + file.target + ": " + why + ". The file was not changed.");
        }
        Out(s, "The dump is written to " + file.target + ".");
    }
    return true;
}

} // namespace lite
} // namespace kovsql
