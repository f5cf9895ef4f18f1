// The SQLite back end's statements: prepared one by one from the command text as SQLite splits it,
// stepped to their end with their rows through the row sink, their errors shown where SQLite places
// them.
#include "core/dot_commands.h"
#include "core/echo.h"
#include "core/sql_text.h"
#include "core/transaction.h"
#include "sqlite/sqlite_connection.h"

#include <algorithm>
#include <utility>

namespace kovsql {
namespace lite {

namespace {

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

// The first keyword of a statement, in upper case.
std::string FirstWord(const std::string &sql) {
    const std::vector<std::string> first = Words(sql, 1);
    return first.empty() ? std::string() : first[0];
}

// The values of the current row, as the row sink takes them (valid until the next step).
void RowValues(sqlite3_stmt *stmt, std::vector<Value> &values) {
    for (std::size_t c = 0; c < values.size(); ++c) {
        const int col = static_cast<int>(c);
        Value &v = values[c];
        switch (sqlite3_column_type(stmt, col)) {
        case SQLITE_NULL:
            v = Value{};
            continue;
        case SQLITE_INTEGER:
            v.type = ValueType::Integer;
            break;
        case SQLITE_FLOAT:
            v.type = ValueType::Real;
            break;
        case SQLITE_BLOB:
            v.type = ValueType::Blob;
            v.data = static_cast<const char *>(sqlite3_column_blob(stmt, col));
            v.size = static_cast<std::size_t>(sqlite3_column_bytes(stmt, col));
            continue;
        default:
            v.type = ValueType::Text;
            break;
        }
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, col));
        v.data = text != nullptr ? text : "";
        v.size = static_cast<std::size_t>(sqlite3_column_bytes(stmt, col));
    }
}

// While a statement steps, the connection's watch also writes its due pages.
struct WatchRows {
    StopWatch &watch;
    WatchRows(StopWatch &w, RowSink *rows) : watch(w) {
        watch.rows = rows;
    }
    ~WatchRows() {
        watch.rows = nullptr;
    }
    WatchRows(const WatchRows &) = delete;
    WatchRows &operator=(const WatchRows &) = delete;
};

// Steps a prepared statement to its end, its rows through the row sink. False on failure; changed is
// set when it left something to save.
bool StepStatement(Session &s, sqlite3_stmt *stmt, const std::string &sql, Tally &tally, bool &changed) {
    sqlite3 *db = Db(s);
    const int columns = sqlite3_column_count(stmt);
    const bool readOnly = sqlite3_stmt_readonly(stmt) != 0;
    const sqlite3_int64 changesBefore = sqlite3_total_changes64(db);
    RowSink sink;
    if (columns > 0) {
        std::vector<std::string> names;
        for (int c = 0; c < columns; ++c) {
            const char *name = sqlite3_column_name(stmt, c);
            names.emplace_back(name != nullptr ? name : "");
        }
        if (!BeginRows(s, sink, std::move(names), readOnly)) {
            return false;
        }
    }
    std::vector<Value> values(static_cast<std::size_t>(columns));
    int rc;
    {
        const WatchRows watching(Lite(s).watch, &sink);
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            if (WantsRow(s, sink)) {
                RowValues(stmt, values);
                if (!PutRow(s, sink, values.data())) {
                    break;
                }
            } else if (!CountRow(s, sink)) {
                break;
            }
        }
    }
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        // The rows that came before the failure stay shown; the mark under the echo would be lost
        // behind them.
        const bool rowsShown = AnyRowTaken(sink);
        EndRowsAfterFailure(s, sink, tally);
        ReportError(s, sql, rowsShown ? -1 : sqlite3_error_offset(db), false);
        return false;
    }
    if (columns > 0 && !EndRows(s, sink, tally)) {
        return false;
    }
    if (!readOnly) {
        const std::string verb = FirstWord(sql);
        const bool dml =
            verb == "INSERT" || verb == "UPDATE" || verb == "DELETE" || verb == "REPLACE" || verb == "WITH";
        if (dml) {
            const sqlite3_int64 rows = sqlite3_changes64(db);
            tally.changed += rows;
            Out(s, Plural(rows, "row", "rows") + " changed.");
        } else if (columns == 0) {
            Out(s, "Done.");
        }
        // A statement that changed nothing leaves nothing to save.
        changed = !dml || sqlite3_total_changes64(db) != changesBefore;
    } else if (columns == 0) {
        Out(s, "Done.");
    }
    return true;
}

} // namespace

void ReportError(Session &s, const std::string &statement, int offset, bool afterEcho) {
    Caret(s, statement, offset, afterEcho);
    std::string message = ErrorMessage(Db(s));
    Out(s, "Error: " + message);
    if ((sqlite3_errcode(Db(s)) & 0xFF) == SQLITE_NOMEM) {
        Out(s, OutOfMemoryText(s, "SQLite in statement " + std::to_string(s.command.statement)));
    }
    if (!sqlite3_get_autocommit(Db(s)) && message.find("within") != std::string::npos &&
        message.find("transaction") != std::string::npos) {
        Out(s, kSaveFirst);
    }
}

bool Prepare(Session &s, const std::string &text, std::size_t pos, PreparedStatement &st) {
    SqliteConnection &c = Lite(s);
    c.prepared.reset();
    sqlite3_stmt *prepared = nullptr;
    const char *tail = nullptr;
    const char *begin = text.c_str() + pos;
    // The text ends in a NUL: given a length instead, SQLite would copy all the rest of the command for
    // each statement, and a command of many statements would take a time that grows with its square.
    const int rc = sqlite3_prepare_v2(c.db, begin, -1, &prepared, &tail);
    PreparedSql stmt(prepared);
    if (rc != SQLITE_OK) {
        const int offset = sqlite3_error_offset(c.db);
        std::string span = FailedSpan(text, pos);
        if (offset >= 0 && static_cast<std::size_t>(offset) > span.size()) {
            span = text.substr(pos);
        }
        const std::string statement = TrimSql(span);
        Echo(s, statement);
        ReportError(s, statement, offset);
        st.used = text.size() - pos;
        return false;
    }
    st.used = tail != nullptr ? static_cast<std::size_t>(tail - begin) : text.size() - pos;
    if (stmt == nullptr) { // only a comment
        st.empty = true;
        return true;
    }
    st.text = TrimSql(text.substr(pos, st.used));
    st.writes = sqlite3_stmt_readonly(stmt.get()) == 0;
    const std::string verb = FirstWord(st.text);
    // These cannot run inside the transaction, so they are not part of the command's savepoint either;
    // nor are the pragmas that set or read something of the connection rather than write the file.
    st.outside = verb == "VACUUM" || verb == "ATTACH" || verb == "DETACH" ||
                 (verb == "PRAGMA" && !WritingPragma(SqlTokens(st.text, 8)));
    c.prepared = std::move(stmt);
    return true;
}

bool Execute(Session &s, const PreparedStatement &st, Tally &tally, bool &changed) {
    SqliteConnection &c = Lite(s);
    const PreparedSql stmt = std::move(c.prepared);
    const std::string verb = FirstWord(st.text);
    ClearFileNote();
    if (verb == "PRAGMA") {
        const std::vector<SqlToken> tokens = SqlTokens(st.text, 8);
        const std::string unsafeMode = UnsafeJournalMode(tokens);
        if (!unsafeMode.empty()) {
            return SayError(s, "journal mode " + unsafeMode +
                                   " is refused: without the journal file on disk, a failed statement or a "
                                   "crash while saving can leave the database damaged. The journal mode "
                                   "stays as it is.");
        }
        std::string pragma = TransactionFreePragma(tokens);
        if (!pragma.empty() && !sqlite3_get_autocommit(c.db)) {
            std::transform(pragma.begin(), pragma.end(), pragma.begin(), [](char ch) {
                return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch;
            });
            Out(s, "Error: PRAGMA " + pragma + " changes nothing inside a transaction.");
            Out(s, kSaveFirst);
            return false;
        }
    }
    if (verb == "ATTACH") {
        const std::string open = SchemaWithFile(s, AttachedName(st.text));
        if (!open.empty()) {
            return SayError(s, "this file is open already, as the database " + open +
                                   ": it cannot be attached a second time.");
        }
    }
    if (verb == "ROLLBACK") { // ROLLBACK TO: the core says what it undid
        if (sqlite3_step(stmt.get()) != SQLITE_DONE) {
            ReportError(s, st.text, -1);
            return false;
        }
        return true;
    }
    return StepStatement(s, stmt.get(), st.text, tally, changed);
}

} // namespace lite
} // namespace kovsql
