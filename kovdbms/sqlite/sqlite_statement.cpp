// The SQLite back end's statements: prepared one by one from the command text as SQLite splits it,
// echoed, stepped to their end, their rows laid out, their errors shown where SQLite places them.
#include "sqlite_internal.h"

#include <algorithm>

namespace kovsql {
namespace lite {

namespace {

Cell CellOf(sqlite3_stmt *stmt, int col, const Codec &codec, const std::string &nullText) {
    Cell cell;
    switch (sqlite3_column_type(stmt, col)) {
    case SQLITE_NULL:
        cell.text = nullText;
        cell.null = true;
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
        cell.text =
            ShownText(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, col)), kValueCells, codec);
        break;
    }
    }
    return cell;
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

} // namespace

void ReportError(Session &s, const std::string &statement, int offset, bool saveFirstHint, bool afterEcho) {
    Caret(s, statement, offset, afterEcho);
    std::string message = ErrorMessage(s);
    Out(s, "Error: " + message);
    if (saveFirstHint && !sqlite3_get_autocommit(s.db) && message.find("within") != std::string::npos &&
        message.find("transaction") != std::string::npos) {
        Out(s, "This statement cannot run while changes are unsaved: SAVE (or ROLLBACK) first.");
    }
}

namespace {

// Looked at every so many virtual machine steps while a statement runs: writes a page of rows that
// has waited long enough, and ends the statement when the user asked to stop.
constexpr int kProgressSteps = 10000;

struct Watched {
    Session *session;
    ResultRows *result;
};

int WatchStatement(void *arg) {
    const auto *w = static_cast<Watched *>(arg);
    WriteDuePage(*w->session, *w->result);
    return StopRequested(*w->session) ? 1 : 0;
}

// The watch is taken off again on every path: it points at the caller's frame.
struct Watch {
    sqlite3 *db;
    Watch(sqlite3 *watched, Watched *what) : db(watched) {
        sqlite3_progress_handler(db, kProgressSteps, WatchStatement, what);
    }
    ~Watch() {
        sqlite3_progress_handler(db, 0, nullptr, nullptr);
    }
    Watch(const Watch &) = delete;
    Watch &operator=(const Watch &) = delete;
};

} // namespace

bool StepStatement(Session &s, sqlite3_stmt *stmt, const std::string &sql, Tally &tally, bool saveFirstHint) {
    const int columns = sqlite3_column_count(stmt);
    const bool readOnly = sqlite3_stmt_readonly(stmt) != 0;
    const sqlite3_int64 changesBefore = sqlite3_total_changes64(s.db);
    ResultRows result;
    result.readOnly = readOnly;
    RowOutput output;
    if (columns == 0) {
        DropOnce(s);
    } else if (!BeginRowOutput(s, stmt, output)) {
        return false;
    }
    if (!output.on) {
        for (int c = 0; c < columns; ++c) {
            const char *name = sqlite3_column_name(stmt, c);
            result.names.push_back(CutToCells(ShownName(name != nullptr ? name : ""), kValueCells, s.codec));
        }
    }
    Watched watched{&s, &result};
    int rc;
    {
        const Watch watch(s.db, &watched);
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            if (output.on) {
                if (!OutputRow(s, output, stmt)) {
                    break;
                }
            } else if (WantsRow(s, result)) {
                std::vector<Cell> row;
                row.reserve(static_cast<std::size_t>(columns));
                for (int c = 0; c < columns; ++c) {
                    row.push_back(CellOf(stmt, c, s.codec, s.nullText));
                }
                AddRow(s, result, std::move(row));
            } else if (!CountRow(s, result)) {
                break;
            }
        }
    }
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        // The rows that came before the failure stay shown; the mark under the echo would be lost
        // behind them.
        const bool rowsShown = !result.rows.empty() || result.shown > 0;
        WriteRowsBeforeFailure(s, result, tally);
        ReportError(s, sql, rowsShown ? -1 : sqlite3_error_offset(s.db), saveFirstHint, false);
        return false;
    }
    if (output.on) {
        if (!EndRowOutput(s, output, tally)) {
            return false;
        }
    } else if (columns > 0) {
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

bool RunNext(Session &s, const std::string &text, std::size_t pos, std::size_t &used, bool &ran,
             Tally &tally) {
    sqlite3_stmt *prepared = nullptr;
    const char *tail = nullptr;
    const char *begin = text.c_str() + pos;
    // The text ends in a NUL: given a length instead, SQLite would copy all the rest of the command for
    // each statement, and a command of many statements would take a time that grows with its square.
    const int rc = sqlite3_prepare_v2(s.db, begin, -1, &prepared, &tail);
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

} // namespace lite
} // namespace kovsql
