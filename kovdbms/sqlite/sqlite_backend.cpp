// The SQLite back end: the database file, its statements and the transaction behind SAVE.
#include "sqlite_backend.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

namespace kovsql {

const char *const kDefaultDatabaseName = "kov.db";
const char *const kMemoryDatabaseName = ":memory:";

namespace {

using Clock = std::chrono::steady_clock;

// A prepared statement, finalized on every path (out of memory among them).
struct Finalize {
    void operator()(sqlite3_stmt *stmt) const {
        sqlite3_finalize(stmt);
    }
};
using Statement = std::unique_ptr<sqlite3_stmt, Finalize>;

// SQLite's message for the failure, with a mark under the echo where SQLite places it.
void ReportError(Session &s, const std::string &statement, int offset, bool saveFirstHint = true) {
    const std::string line = OneLine(statement);
    const std::string shown = CutToCells(line, kEchoCells, s.codec);
    if (offset >= 0 && static_cast<std::size_t>(offset) <= statement.size()) {
        // The mark goes under the echo ("> " first), where the echo shows the statement's own text.
        const std::size_t column = s.codec.cells(line.substr(0, static_cast<std::size_t>(offset)));
        const std::size_t visible = shown == line ? s.codec.cells(shown) + 1 : s.codec.cells(shown) - 3;
        if (column < visible) {
            Out(s, std::string(2 + column, ' ') + "^");
        }
    }
    std::string message = sqlite3_errmsg(s.db);
    Out(s, "Error: " + message);
    if (saveFirstHint && !sqlite3_get_autocommit(s.db) && message.find("within") != std::string::npos &&
        message.find("transaction") != std::string::npos) {
        Out(s, "This statement cannot run while changes are unsaved: SAVE (or ROLLBACK) first.");
    }
}

// Runs SQL of our own (BEGIN, COMMIT, ROLLBACK); true on success.
bool Run(Session &s, const char *sql) {
    return sqlite3_exec(s.db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// After a failure SQLite may have rolled back the whole transaction by itself.
void NoteLostTransaction(Session &s) {
    if (sqlite3_get_autocommit(s.db) && s.unsavedStatements > 0) {
        Out(s,
            "SQLite rolled back the unsaved changes: " + StatementsText(s.unsavedStatements) + " discarded.");
        s.unsavedStatements = 0;
    }
}

bool Unsaved(const Session &s) {
    return s.db != nullptr && !sqlite3_get_autocommit(s.db);
}

bool Save(Session &s) {
    if (sqlite3_get_autocommit(s.db)) {
        Out(s, "Nothing to save.");
        return true;
    }
    if (!Run(s, "COMMIT")) {
        Out(s, std::string("Error: ") + sqlite3_errmsg(s.db));
        NoteLostTransaction(s);
        if (!sqlite3_get_autocommit(s.db)) {
            Out(s, "Not saved: the changes are still unsaved; SAVE again later.");
        }
        return false;
    }
    Out(s, "Saved " + StatementsText(s.unsavedStatements) +
               (s.inMemory ? " (the database is in memory: it ends with the session)." : "."));
    s.unsavedStatements = 0;
    return true;
}

bool Discard(Session &s) {
    if (sqlite3_get_autocommit(s.db)) {
        Out(s, "Nothing to roll back.");
        return true;
    }
    if (!Run(s, "ROLLBACK")) {
        Out(s, std::string("Error: ") + sqlite3_errmsg(s.db));
        return false;
    }
    Out(s, "Rolled back: " + StatementsText(s.unsavedStatements) + " discarded.");
    s.unsavedStatements = 0;
    return true;
}

// A statement's progress is looked at this often (virtual machine steps) against its deadline.
constexpr int kProgressSteps = 10000;

struct Deadline {
    Clock::time_point at;
};

int CheckDeadline(void *arg) {
    return Clock::now() > static_cast<Deadline *>(arg)->at ? 1 : 0;
}

Cell CellOf(sqlite3_stmt *stmt, int col, const Codec &codec) {
    Cell cell;
    switch (sqlite3_column_type(stmt, col)) {
    case SQLITE_NULL:
        cell.text = "NULL";
        break;
    case SQLITE_INTEGER:
    case SQLITE_FLOAT: {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, col));
        cell.text = text != nullptr ? text : "";
        cell.number = true;
        break;
    }
    case SQLITE_BLOB: {
        const void *data = sqlite3_column_blob(stmt, col);
        cell.text = BlobText(data, static_cast<std::size_t>(sqlite3_column_bytes(stmt, col)), kValueCells);
        break;
    }
    default: {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, col));
        const auto size = static_cast<std::size_t>(sqlite3_column_bytes(stmt, col));
        // Only the start of a long text can be shown; each character takes a cell at least.
        std::string value = text != nullptr ? std::string(text, std::min(size, kValueCells * 8)) : "";
        cell.text = CutToCells(EscapeControls(value), kValueCells, codec);
        if (size > value.size() && cell.text.size() == value.size()) {
            cell.text = CutToCells(cell.text + "...", kValueCells, codec);
        }
        break;
    }
    }
    return cell;
}

// Steps a prepared statement to its end, showing its rows as a table. False on failure.
bool StepStatement(Session &s, sqlite3_stmt *stmt, const std::string &sql, Tally &tally, bool saveFirstHint) {
    const int columns = sqlite3_column_count(stmt);
    const bool readOnly = sqlite3_stmt_readonly(stmt) != 0;
    const sqlite3_int64 changesBefore = sqlite3_total_changes64(s.db);
    ResultRows result;
    result.readOnly = readOnly;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        if (WantsRow(s, result)) {
            std::vector<Cell> row;
            row.reserve(static_cast<std::size_t>(columns));
            for (int c = 0; c < columns; ++c) {
                row.push_back(CellOf(stmt, c, s.codec));
            }
            result.rows.push_back(std::move(row));
        } else if (!CountRow(s, result)) {
            break;
        }
    }
    // Past the statement's deadline while only counting: the rows shown stand.
    if (rc == SQLITE_INTERRUPT && readOnly && result.more > 0) {
        result.countStopped = true;
        rc = SQLITE_DONE;
    }
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        ReportError(s, sql, sqlite3_error_offset(s.db), saveFirstHint);
        return false;
    }
    if (columns > 0) {
        for (int c = 0; c < columns; ++c) {
            const char *name = sqlite3_column_name(stmt, c);
            result.names.push_back(
                CutToCells(EscapeControls(name != nullptr ? name : ""), kValueCells, s.codec));
        }
        WriteRows(s, result, tally);
    }
    if (!readOnly) {
        const std::vector<std::string> first = Words(sql, 1);
        const std::string verb = first.empty() ? "" : first[0];
        const bool dml =
            verb == "INSERT" || verb == "UPDATE" || verb == "DELETE" || verb == "REPLACE" || verb == "WITH";
        const sqlite3_int64 changed = dml ? sqlite3_changes64(s.db) : 0;
        if (dml) {
            tally.changed += changed;
            Out(s, Plural(changed, "row", "rows") + " changed.");
        } else if (columns == 0) {
            Out(s, "Done.");
        }
        // A statement that changed nothing leaves nothing to save.
        if (!dml || sqlite3_total_changes64(s.db) != changesBefore) {
            ++s.unsavedStatements;
        }
    } else if (columns == 0) {
        Out(s, "Done.");
    }
    return true;
}

// Runs one prepared statement of the user's text under the transaction model. False on failure.
bool RunStatement(Session &s, sqlite3_stmt *stmt, const std::string &sql, Tally &tally) {
    const std::vector<std::string> words = Words(sql, 8);
    const std::string verb = words.empty() ? "" : words[0];
    if (verb == "COMMIT" || verb == "END") {
        return Save(s);
    }
    if (verb == "ROLLBACK" && std::find(words.begin(), words.end(), "TO") == words.end()) {
        return Discard(s);
    }
    if (verb == "BEGIN" && !sqlite3_get_autocommit(s.db)) {
        Out(s, "A transaction is already open (changes since the last SAVE): BEGIN changes nothing.");
        return true;
    }
    // The first change after a save begins the transaction that SAVE ends. These cannot run inside one.
    const bool outside =
        verb == "VACUUM" || verb == "ATTACH" || verb == "DETACH" || verb == "BEGIN" ||
        (verb == "PRAGMA" && std::find(words.begin(), words.end(), "JOURNAL_MODE") != words.end());
    bool began = false;
    if (sqlite3_get_autocommit(s.db) && !outside && (!sqlite3_stmt_readonly(stmt) || verb == "SAVEPOINT")) {
        if (!Run(s, "BEGIN")) {
            ReportError(s, sql, -1);
            return false;
        }
        began = true;
    }
    Deadline deadline{Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                         std::chrono::duration<double>(s.statementSeconds))};
    // The handler is taken off again on every path: it points at this frame's deadline.
    struct Watch {
        sqlite3 *db;
        Watch(sqlite3 *watched, Deadline *deadline) : db(watched) {
            sqlite3_progress_handler(db, kProgressSteps, CheckDeadline, deadline);
        }
        ~Watch() {
            sqlite3_progress_handler(db, 0, nullptr, nullptr);
        }
        Watch(const Watch &) = delete;
        Watch &operator=(const Watch &) = delete;
    };
    bool ok;
    {
        const Watch watch(s.db, &deadline);
        ok = StepStatement(s, stmt, sql, tally, !began);
    }
    if (!ok) {
        if (sqlite3_errcode(s.db) == SQLITE_INTERRUPT) {
            Out(s, "The statement ran longer than " +
                       std::to_string(static_cast<long long>(s.statementSeconds)) + " s and was stopped.");
        }
        if (began && !sqlite3_get_autocommit(s.db) && s.unsavedStatements == 0) {
            Run(s, "ROLLBACK");
        }
        NoteLostTransaction(s);
    }
    return ok;
}

// The rows of a query of our own, each the first column's text.
std::vector<std::string> Column(Session &s, const char *sql, const std::string &arg) {
    std::vector<std::string> values;
    sqlite3_stmt *prepared = nullptr;
    if (sqlite3_prepare_v2(s.db, sql, -1, &prepared, nullptr) != SQLITE_OK) {
        return values;
    }
    const Statement stmt(prepared);
    if (!arg.empty()) {
        sqlite3_bind_text(stmt.get(), 1, arg.c_str(), static_cast<int>(arg.size()), SQLITE_TRANSIENT);
    }
    while (sqlite3_step(stmt.get()) == SQLITE_ROW) {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt.get(), 0));
        values.emplace_back(text != nullptr ? text : "");
    }
    return values;
}

std::vector<std::string> Tables(Session &s, const std::string &pattern) {
    return Column(s,
                  !pattern.empty() ? "SELECT name FROM sqlite_schema WHERE type IN ('table','view') AND "
                                     "name NOT LIKE 'sqlite\\_%' ESCAPE '\\' AND name LIKE ?1 ORDER BY 1"
                                   : "SELECT name FROM sqlite_schema WHERE type IN ('table','view') AND "
                                     "name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY 1",
                  pattern);
}

std::vector<std::string> Indexes(Session &s, const std::string &table) {
    return Column(s,
                  !table.empty() ? "SELECT name FROM sqlite_schema WHERE type = 'index' AND "
                                   "tbl_name LIKE ?1 ORDER BY 1"
                                 : "SELECT name FROM sqlite_schema WHERE type = 'index' ORDER BY 1",
                  table);
}

std::vector<std::string> Schema(Session &s, const std::string &name) {
    return Column(s,
                  !name.empty() ? "SELECT sql || ';' FROM sqlite_schema WHERE sql IS NOT NULL AND "
                                  "(name LIKE ?1 OR tbl_name LIKE ?1) ORDER BY tbl_name, type DESC, name"
                                : "SELECT sql || ';' FROM sqlite_schema WHERE sql IS NOT NULL "
                                  "ORDER BY tbl_name, type DESC, name",
                  name);
}

// The span of a statement that SQLite would not prepare: up to the first ';' that ends a complete
// statement, or to the end of the line when none does early on.
std::string FailedSpan(const std::string &text, std::size_t pos) {
    std::size_t semi = pos;
    for (int tries = 0; tries < 16; ++tries) {
        semi = text.find(';', semi);
        if (semi == std::string::npos) {
            break;
        }
        ++semi;
        if (sqlite3_complete(text.substr(pos, semi - pos).c_str())) {
            return text.substr(pos, semi - pos);
        }
    }
    return text.substr(pos);
}

// Runs the SQL statement at pos of the command text; see Backend::runStatement.
bool RunNext(Session &s, const std::string &text, std::size_t pos, std::size_t &used, bool &ran,
             Tally &tally) {
    sqlite3_stmt *prepared = nullptr;
    const char *tail = nullptr;
    const char *begin = text.c_str() + pos;
    const int rc = sqlite3_prepare_v2(s.db, begin, static_cast<int>(text.size() - pos), &prepared, &tail);
    const Statement stmt(prepared);
    if (rc != SQLITE_OK) {
        const int offset = sqlite3_error_offset(s.db);
        std::string span = FailedSpan(text, pos);
        if (offset >= 0 && static_cast<std::size_t>(offset) > span.size()) {
            span = text.substr(pos);
        }
        const std::string statement = TrimSql(span);
        Echo(s, statement);
        ReportError(s, statement, offset);
        used = text.size() - pos;
        return false;
    }
    used = tail != nullptr ? static_cast<std::size_t>(tail - begin) : text.size() - pos;
    if (stmt == nullptr) { // only a comment
        used = std::max<std::size_t>(used, 1);
        ran = false;
        return true;
    }
    const std::string statement = TrimSql(text.substr(pos, used));
    Echo(s, statement);
    const bool ok = RunStatement(s, stmt.get(), statement, tally);
    used = std::max<std::size_t>(used, 1);
    return ok;
}

void StartLines(Session &s) {
    const std::vector<std::string> tables = Column(
        s,
        "SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'",
        "");
    const long long n = tables.empty() ? 0 : std::atoll(tables[0].c_str());
    if (s.out) {
        s.out(std::string("SQLite ") + sqlite3_libversion() + ", database " + s.shownName +
              (s.inMemory ? " (in memory, for this session only)" : "") + ": " +
              Plural(n, "table", "tables"));
    }
    Out(s, "End each SQL statement with ';'. SAVE makes the changes durable; .help lists the commands.");
    if (s.side) {
        s.side("Opened, saved");
    }
}

bool Close(Session &s) {
    if (s.db == nullptr) {
        return true;
    }
    if (Unsaved(s)) {
        const int n = s.unsavedStatements;
        Run(s, "ROLLBACK");
        Out(s, "Stopped: " + StatementsText(n) + " not saved and discarded.");
    }
    if (sqlite3_close(s.db) != SQLITE_OK) {
        Out(s, std::string("Error: the database cannot be closed: ") + sqlite3_errmsg(s.db));
        return false;
    }
    s.db = nullptr;
    return true;
}

const Backend kSqliteBackend = {RunNext, Save, Unsaved, Tables, Schema, Indexes, StartLines, Close};

} // namespace

std::string DatabaseNameFromTail(const char *tail) {
    if (tail == nullptr) {
        return kDefaultDatabaseName;
    }
    const std::string text(tail);
    std::size_t begin = 0;
    std::size_t end = text.size();
    TrimRange(text, IsBlank, begin, end);
    // cppcheck-suppress knownConditionTrueFalse
    if (end - begin >= 2 && text[begin] == '"' && text[end - 1] == '"') {
        ++begin;
        --end;
        TrimRange(text, IsBlank, begin, end);
    }
    return begin == end ? std::string(kDefaultDatabaseName) : text.substr(begin, end - begin);
}

bool OpenDatabase(Session &s, const std::string &utf8Name, const std::string &shownName, std::string &why) {
    s.shownName = shownName;
    s.inMemory = utf8Name == kMemoryDatabaseName;
    s.unsavedStatements = 0;
    sqlite3 *db = nullptr;
    int rc = sqlite3_open_v2(utf8Name.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_busy_timeout(db, kBusyTimeoutMs);
        sqlite3_extended_result_codes(db, 0);
        // SQLite reads the file only when first asked: the schema tells whether it is a database at all.
        rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr);
    }
    if (rc != SQLITE_OK) {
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
