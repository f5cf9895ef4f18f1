// The SQLite engine's commands, their answers and the transaction behind SAVE.
#include "sqlite_core.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

namespace kovsql {

// DatabaseNameFromTail falls back to this name for a null tail and for one that holds nothing
// after blanks and quotes are taken off.
const char *const kDefaultDatabaseName = "kov.db";
// SQLite's own spelling for a database without a file. OpenDatabase compares the name with it byte
// for byte to set inMemory, which changes the wording of the start line and of the answer to SAVE.
const char *const kMemoryDatabaseName = ":memory:";

namespace {

using Clock = std::chrono::steady_clock;

// A prepared statement, finalized on every path (out of memory among them).
struct Finalize {
    // A statement left unfinalized makes sqlite3_close refuse the connection, so CloseDatabase
    // depends on this running for each statement prepared here.
    void operator()(sqlite3_stmt *stmt) const {
        sqlite3_finalize(stmt);
    }
};
using Statement = std::unique_ptr<sqlite3_stmt, Finalize>;

bool IsBlank(char c) {
    // The cast matters where char is signed: a byte of 0x80 or more, part of a UTF-8 character,
    // would be negative there and pass for a blank.
    return static_cast<unsigned char>(c) <= 0x20;
}

bool IsSqlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool IsWordChar(char c) {
    // Bytes from 0x80 up count as word characters, so a name with UTF-8 letters stays one word
    // instead of falling apart into its ASCII pieces.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
}

// Changes ASCII letters alone, whatever the locale, so the bytes of UTF-8 characters pass through
// untouched and the length stays the same.
std::string Upper(std::string s) {
    for (char &c : s) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return s;
}

std::string Plural(long long n, const char *one, const char *many) {
    // Zero takes the plural form too: "0 rows", "1 row", "2 rows".
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The words of a statement in upper case, outside quotes and comments, up to max of them.
std::vector<std::string> Words(const std::string &sql, std::size_t max) {
    std::vector<std::string> words;
    std::size_t i = 0;
    const std::size_t n = sql.size();
    while (i < n && words.size() < max) {
        const char c = sql[i];
        if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
            while (i < n && sql[i] != '\n') {
                ++i;
            }
        } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
            const std::size_t end = sql.find("*/", i + 2);
            i = end == std::string::npos ? n : end + 2;
        } else if (c == '\'' || c == '"' || c == '`' || c == '[') {
            // A doubled quote needs no case of its own: 'it''s' is skipped as two quoted pieces,
            // 'it' and 's', that touch each other.
            const char close = c == '[' ? ']' : c;
            const std::size_t end = sql.find(close, i + 1);
            i = end == std::string::npos ? n : end + 1;
        } else if (IsWordChar(c)) {
            const std::size_t start = i;
            while (i < n && IsWordChar(sql[i])) {
                ++i;
            }
            words.push_back(Upper(sql.substr(start, i - start)));
        } else {
            ++i;
        }
    }
    return words;
}

// Narrows [begin, end) of the text past the bytes that `drop` takes, at both ends.
void TrimRange(const std::string &s, bool (*drop)(char), std::size_t &begin, std::size_t &end) {
    // When every byte is dropped, begin meets end here and the second loop does nothing; the range
    // is then empty but still valid for substr.
    while (begin < end && drop(s[begin])) {
        ++begin;
    }
    while (end > begin && drop(s[end - 1])) {
        --end;
    }
}

std::string TrimSql(const std::string &s) {
    // RunCommand skips the same characters before a statement, so trimming its text there takes
    // nothing from the front, and SQLite's error offsets, counted from that start, still fit the
    // trimmed text.
    std::size_t b = 0;
    std::size_t e = s.size();
    TrimRange(s, IsSqlSpace, b, e);
    return s.substr(b, e - b);
}

// A statement's text on one line: each line break or tab becomes one blank, so byte offsets stay.
std::string OneLine(std::string s) {
    for (char &c : s) {
        // Bytes are replaced one for one: "\r\n" becomes two blanks, not one. ReportError relies
        // on this when it applies an offset from the original statement to the line made here.
        if (c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\v') {
            c = ' ';
        }
    }
    return s;
}

// What a command's statements did, for the status line.
struct Tally {
    // Counts the steps that succeeded, dot commands and SAVE included; StatusLines takes the
    // number of the failed one as this plus one.
    int ran = 0;
    long long shown = 0;
    // Sums the rows that INSERT, UPDATE, DELETE, REPLACE and WITH statements report; schema
    // changes add nothing.
    long long changed = 0;
};

void Out(Session &s, const std::string &utf8) {
    // Takes UTF-8 and converts it to the session's encoding here. Text that is already converted,
    // such as the lines of FormatTable, has to go to s.out directly or it would be converted
    // twice.
    if (s.out) {
        s.out(s.codec.fromUtf8(utf8));
    }
}

void Echo(Session &s, const std::string &utf8Statement) {
    Out(s, "> " + CutToCells(OneLine(utf8Statement), kEchoCells, s.codec));
}

// SQLite's message for the failure, with a mark under the echo where SQLite places it.
void ReportError(Session &s, const std::string &statement, int offset, bool saveFirstHint = true) {
    const std::string line = OneLine(statement);
    const std::string shown = CutToCells(line, kEchoCells, s.codec);
    // SQLite gives -1 when it has no place for the error; then no mark is drawn. An offset equal
    // to the size is allowed: it stands for the end of the text, as when input stops too early.
    if (offset >= 0 && static_cast<std::size_t>(offset) <= statement.size()) {
        // The mark goes under the echo ("> " first), where the echo shows the statement's own text.
        const std::size_t column = s.codec.cells(line.substr(0, static_cast<std::size_t>(offset)));
        // An uncut echo allows one cell past its end for that last place; a cut one ends in "..."
        // and those three cells show no text of the statement. For "SELECT foo" with offset 7 the
        // column is 7, and the mark follows 2 + 7 blanks, right under the f.
        const std::size_t visible = shown == line ? s.codec.cells(shown) + 1 : s.codec.cells(shown) - 3;
        if (column < visible) {
            Out(s, std::string(2 + column, ' ') + "^");
        }
    }
    std::string message = sqlite3_errmsg(s.db);
    Out(s, "Error: " + message);
    // Both the open transaction and the wording are tested, since the same words in a message
    // outside a transaction would make the advice to save pointless. StepStatement passes false
    // when the transaction was begun just for this statement, as the user then has nothing to
    // save.
    if (saveFirstHint && !sqlite3_get_autocommit(s.db) && message.find("within") != std::string::npos &&
        message.find("transaction") != std::string::npos) {
        Out(s, "This statement cannot run while changes are unsaved: SAVE (or ROLLBACK) first.");
    }
}

// Runs SQL of our own (BEGIN, COMMIT, ROLLBACK); true on success.
bool Run(Session &s, const char *sql) {
    return sqlite3_exec(s.db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

std::string StatementsText(int n) {
    return Plural(n, "statement's changes", "statements' changes");
}

// After a failure SQLite may have rolled back the whole transaction by itself.
void NoteLostTransaction(Session &s) {
    // Autocommit is on again while statements are still counted as unsaved: the transaction that
    // held them is gone without a SAVE or ROLLBACK. The count goes into the message before it is
    // cleared, so the loss is told once.
    if (sqlite3_get_autocommit(s.db) && s.unsavedStatements > 0) {
        Out(s,
            "SQLite rolled back the unsaved changes: " + StatementsText(s.unsavedStatements) + " discarded.");
        s.unsavedStatements = 0;
    }
}

bool Save(Session &s) {
    // SQLite's autocommit flag decides whether there is something to save; unsavedStatements
    // serves the wording. The flag is off from BEGIN until COMMIT or ROLLBACK.
    if (sqlite3_get_autocommit(s.db)) {
        Out(s, "Nothing to save.");
        return true;
    }
    if (!Run(s, "COMMIT")) {
        Out(s, std::string("Error: ") + sqlite3_errmsg(s.db));
        NoteLostTransaction(s);
        // A COMMIT that fails because another connection holds a lock leaves the transaction open,
        // so the changes are kept, the count stays and a later SAVE can succeed. If the
        // transaction was lost instead, NoteLostTransaction has just said so.
        if (!sqlite3_get_autocommit(s.db)) {
            Out(s, "Not saved: the changes are still unsaved; SAVE again later.");
        }
        return false;
    }
    Out(s, "Saved " + StatementsText(s.unsavedStatements) +
               (s.inMemory ? " (the database is in memory: it ends with the session)." : "."));
    // Cleared after the message, which still needs the number, and only once COMMIT has succeeded.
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
        // The count is left alone here, because a failed ROLLBACK gives no proof that the changes
        // are gone.
        return false;
    }
    Out(s, "Rolled back: " + StatementsText(s.unsavedStatements) + " discarded.");
    s.unsavedStatements = 0;
    return true;
}

// A statement's progress is looked at this often (virtual machine steps) against its deadline.
constexpr int kProgressSteps = 10000;

// Lives in RunStatement's frame and is handed to SQLite by address, so it must outlast the
// progress handler that reads it.
struct Deadline {
    Clock::time_point at;
};

int CheckDeadline(void *arg) {
    // A result other than 0 makes SQLite end the running statement with SQLITE_INTERRUPT, which
    // StepStatement and RunStatement look for.
    return Clock::now() > static_cast<Deadline *>(arg)->at ? 1 : 0;
}

Cell CellOf(sqlite3_stmt *stmt, int col, const Codec &codec) {
    Cell cell;
    // The type is asked before any value is fetched: fetching a value as text may convert it, and
    // SQLite leaves the type undefined after a conversion.
    switch (sqlite3_column_type(stmt, col)) {
    case SQLITE_NULL:
        cell.text = "NULL";
        break;
    case SQLITE_INTEGER:
    case SQLITE_FLOAT: {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, col));
        cell.text = text != nullptr ? text : "";
        // FormatTable sets cells with this flag to the right of their column. SQLite writes the
        // digits itself, so a number reads as it would when cast to text.
        cell.number = true;
        break;
    }
    case SQLITE_BLOB: {
        // The pointer is fetched before the byte count, the order SQLite asks for, so that the
        // count belongs to the form of the value just fetched.
        const void *data = sqlite3_column_blob(stmt, col);
        cell.text = BlobText(data, static_cast<std::size_t>(sqlite3_column_bytes(stmt, col)), kValueCells);
        break;
    }
    default: {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, col));
        const auto size = static_cast<std::size_t>(sqlite3_column_bytes(stmt, col));
        // Only the start of a long text can be shown; each character takes a cell at least.
        std::string value = text != nullptr ? std::string(text, std::min(size, kValueCells * 8)) : "";
        // Controls are escaped before the cut, because an escape is wider than the byte it
        // replaces: a tab becomes the two characters \t, and the limit must hold for what is
        // shown.
        cell.text = CutToCells(EscapeControls(value), kValueCells, codec);
        // Bytes were left off above, yet the text came through escaping and cutting with its
        // length unchanged, so nothing in it shows that more follows; the dots are added and the
        // result is cut to the limit again.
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
    // Taken before the first step. The total includes rows changed by triggers, which
    // sqlite3_changes64 leaves out, so the comparison below notices a statement whose trigger
    // alone changed something.
    const sqlite3_int64 changesBefore = sqlite3_total_changes64(s.db);
    std::vector<std::vector<Cell>> rows;
    long long more = 0;
    bool countStopped = false;
    Clock::time_point countUntil{};
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        // A limit of 0 keeps all rows. Otherwise the rows past the limit are stepped over and
        // counted without being stored: with a limit of 2 and 5 rows, two are kept, more ends at 3
        // and the closing line says "2 rows shown of 5".
        if (s.rowLimit == 0 || static_cast<long long>(rows.size()) < s.rowLimit) {
            std::vector<Cell> row;
            row.reserve(static_cast<std::size_t>(columns));
            for (int c = 0; c < columns; ++c) {
                row.push_back(CellOf(stmt, c, s.codec));
            }
            rows.push_back(std::move(row));
            continue;
        }
        if (more == 0) {
            // The time for counting starts at the first row that is not kept, so a slow query does
            // not use it up while its shown rows are still being fetched.
            countUntil = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                            std::chrono::duration<double>(s.countSeconds));
        }
        ++more;
        // A statement that writes runs to its end; one that only reads is counted for a while.
        if (readOnly && Clock::now() > countUntil) {
            countStopped = true;
            break;
        }
    }
    // Past the statement's deadline while only counting: the rows shown stand.
    if (rc == SQLITE_INTERRUPT && readOnly && more > 0) {
        countStopped = true;
        rc = SQLITE_DONE;
    }
    // SQLITE_ROW is no failure here: it is what rc holds when the count was stopped by the break
    // above.
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        ReportError(s, sql, sqlite3_error_offset(s.db), saveFirstHint);
        return false;
    }
    if (columns > 0) {
        std::vector<std::string> names;
        for (int c = 0; c < columns; ++c) {
            const char *name = sqlite3_column_name(stmt, c);
            names.push_back(CutToCells(EscapeControls(name != nullptr ? name : ""), kValueCells, s.codec));
        }
        for (const std::string &line : FormatTable(names, rows, s.codec)) {
            // FormatTable has already put these lines into the session's encoding, so they bypass
            // Out.
            if (s.out) {
                s.out(line);
            }
        }
        const auto shown = static_cast<long long>(rows.size());
        tally.shown += shown;
        if (more == 0) {
            Out(s, "(" + Plural(shown, "row", "rows") + ")");
        } else if (countStopped) {
            Out(s, "(" + Plural(shown, "row", "rows") + " shown; more than " + std::to_string(more) +
                       " more not shown: .rows sets how many are shown)");
        } else {
            Out(s, "(" + Plural(shown, "row", "rows") + " shown of " + std::to_string(shown + more) +
                       "; .rows sets how many are shown)");
        }
    }
    if (!readOnly) {
        const std::vector<std::string> first = Words(sql, 1);
        const std::string verb = first.empty() ? "" : first[0];
        // WITH is in the list because this branch is reached only by statements that write, so it
        // leads an INSERT, UPDATE or DELETE here and not a plain SELECT.
        const bool dml =
            verb == "INSERT" || verb == "UPDATE" || verb == "DELETE" || verb == "REPLACE" || verb == "WITH";
        // After a statement of another kind, such as CREATE TABLE, SQLite still returns the count
        // of the last INSERT, UPDATE or DELETE, so it is read for those alone.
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
    // The user's own COMMIT is prepared but not stepped; Save runs one itself, so the messages and
    // the count of unsaved statements stay the same whichever word ends the transaction.
    if (verb == "COMMIT" || verb == "END") {
        return Save(s);
    }
    // ROLLBACK TO a savepoint undoes part of the transaction and leaves it open, so it goes on to
    // SQLite like any other statement.
    if (verb == "ROLLBACK" && std::find(words.begin(), words.end(), "TO") == words.end()) {
        return Discard(s);
    }
    // SQLite refuses a BEGIN inside a transaction with an error, which would stop the rest of the
    // text; this answer counts as success and the text goes on. Outside a transaction BEGIN is
    // passed to SQLite as it stands.
    if (verb == "BEGIN" && !sqlite3_get_autocommit(s.db)) {
        Out(s, "A transaction is already open (changes since the last SAVE): BEGIN changes nothing.");
        return true;
    }
    // The first change after a save begins the transaction that SAVE ends. These cannot run inside one.
    const bool outside =
        verb == "VACUUM" || verb == "ATTACH" || verb == "DETACH" || verb == "BEGIN" ||
        (verb == "PRAGMA" && std::find(words.begin(), words.end(), "JOURNAL_MODE") != words.end());
    bool began = false;
    // SQLite calls SAVEPOINT read-only, so it is named here. Without a BEGIN before it the
    // savepoint would itself open the transaction, and releasing it would commit the changes
    // without a SAVE.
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
        // Only the connection is kept, for taking the handler off; SQLite holds the pointer to the
        // deadline.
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
        // The inner block ends the watch before the clean-up below, so a deadline that has already
        // passed cannot interrupt the ROLLBACK.
        const Watch watch(s.db, &deadline);
        ok = StepStatement(s, stmt, sql, tally, !began);
    }
    if (!ok) {
        // Looked at before the ROLLBACK below, because that call replaces the connection's error
        // code. The comparison needs plain result codes, which OpenDatabase asks for.
        if (sqlite3_errcode(s.db) == SQLITE_INTERRUPT) {
            Out(s, "The statement ran longer than " +
                       std::to_string(static_cast<long long>(s.statementSeconds)) + " s and was stopped.");
        }
        // Takes back the BEGIN made for this statement, so a failed first change does not leave an
        // empty transaction open. A transaction the user already had is left alone with its
        // earlier changes.
        if (began && !sqlite3_get_autocommit(s.db) && s.unsavedStatements == 0) {
            Run(s, "ROLLBACK");
        }
        NoteLostTransaction(s);
    }
    return ok;
}

// "SAVE" or "save;" at pos, alone up to the end of its line; next is where the text goes on.
bool IsSave(const std::string &text, std::size_t pos, std::size_t &next) {
    // The caller passes a pos inside the text, so the subtraction cannot wrap around.
    if (text.size() - pos < 4 || Upper(text.substr(pos, 4)) != "SAVE") {
        return false;
    }
    std::size_t i = pos + 4;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r')) {
        ++i;
    }
    // After a ';' the text may go on in the same line; without one, only blanks may follow.
    // "SAVEPOINT a" fails at its P and "SAVE x" at its x, and both go to SQLite as SQL.
    if (i < text.size() && text[i] == ';') {
        ++i;
    } else if (i < text.size() && text[i] != '\n') {
        return false;
    }
    next = i;
    return true;
}

// The rows of a query of our own, each the first column's text.
std::vector<std::string> Column(Session &s, const char *sql, const std::string &arg) {
    std::vector<std::string> values;
    sqlite3_stmt *prepared = nullptr;
    if (sqlite3_prepare_v2(s.db, sql, -1, &prepared, nullptr) != SQLITE_OK) {
        return values;
    }
    const Statement stmt(prepared);
    // The query must hold ?1 exactly when arg is not empty; callers choose the SQL text by the
    // same condition. SQLITE_TRANSIENT makes SQLite take its own copy of the bytes.
    if (!arg.empty()) {
        sqlite3_bind_text(stmt.get(), 1, arg.c_str(), static_cast<int>(arg.size()), SQLITE_TRANSIENT);
    }
    while (sqlite3_step(stmt.get()) == SQLITE_ROW) {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt.get(), 0));
        // A null pointer, which SQLite gives for NULL, becomes an empty string, since a
        // std::string cannot be built from null.
        values.emplace_back(text != nullptr ? text : "");
    }
    return values;
}

void WriteList(Session &s, const std::vector<std::string> &values, const char *none) {
    if (values.empty()) {
        Out(s, none);
    }
    for (const std::string &v : values) {
        // A name may hold line breaks or other controls; escaped, each value stays on one line of
        // the list.
        Out(s, EscapeControls(v));
    }
}

// .help prints these lines as they stand. A command added to RunDot needs its line here, and its
// name in RunDot's check on the number of arguments.
const char *const kHelp[] = {
    "SQL statements end with ';' and may span lines; several may be run at once.",
    "SAVE                 make every change since the last SAVE durable (COMMIT and END do the same)",
    "ROLLBACK             discard the changes since the last SAVE",
    ".tables [PATTERN]    the tables and views (PATTERN as in LIKE)",
    ".schema [NAME]       the CREATE statements, of all or of the named table, view or index",
    ".indexes [TABLE]     the indexes, of all tables or of one",
    ".rows [N]            how many rows a statement shows at most (0: all); without N, the setting",
    ".help                this list",
    "The first change after a SAVE begins a transaction; it stays open until SAVE or ROLLBACK.",
};

// One dot command line; false when it fails.
bool RunDot(Session &s, const std::string &line) {
    // Splits at blanks only; quotes have no meaning here, so a name with a blank in it becomes two
    // arguments and is refused as too many.
    std::vector<std::string> args;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && IsBlank(line[i])) {
            ++i;
        }
        const std::size_t start = i;
        while (i < line.size() && !IsBlank(line[i])) {
            ++i;
        }
        if (i > start) {
            args.push_back(line.substr(start, i - start));
        }
    }
    const std::string name = args.empty() ? "" : args[0];
    const std::string arg = args.size() > 1 ? args[1] : "";
    // The command itself is counted: 2 allows one argument, 1 allows none.
    const std::size_t most =
        name == ".rows" || name == ".tables" || name == ".schema" || name == ".indexes" ? 2 : 1;
    if (name == ".help" || name == ".tables" || name == ".schema" || name == ".indexes" || name == ".rows") {
        if (args.size() > most) {
            Out(s, "Error: too many arguments for " + name + " (.help shows its form)");
            return false;
        }
    }
    if (name == ".help") {
        for (const char *h : kHelp) {
            Out(s, h);
        }
        return true;
    }
    if (name == ".tables") {
        // In LIKE an underscore stands for any character, so it is escaped; otherwise a user's
        // table named sqliteXdata would be hidden along with SQLite's own. The pattern picks the
        // query that has ?1, which is also when Column binds it.
        WriteList(s,
                  Column(s,
                         args.size() > 1
                             ? "SELECT name FROM sqlite_schema WHERE type IN ('table','view') AND "
                               "name NOT LIKE 'sqlite\\_%' ESCAPE '\\' AND name LIKE ?1 ORDER BY 1"
                             : "SELECT name FROM sqlite_schema WHERE type IN ('table','view') AND "
                               "name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY 1",
                         arg),
                  "(no tables)");
        return true;
    }
    if (name == ".indexes") {
        WriteList(s,
                  Column(s,
                         args.size() > 1 ? "SELECT name FROM sqlite_schema WHERE type = 'index' AND "
                                           "tbl_name LIKE ?1 ORDER BY 1"
                                         : "SELECT name FROM sqlite_schema WHERE type = 'index' ORDER BY 1",
                         arg),
                  "(no indexes)");
        return true;
    }
    if (name == ".schema") {
        const std::vector<std::string> statements =
            Column(s,
                   args.size() > 1 ? "SELECT sql || ';' FROM sqlite_schema WHERE sql IS NOT NULL AND "
                                     "(name LIKE ?1 OR tbl_name LIKE ?1) ORDER BY tbl_name, type DESC, name"
                                   : "SELECT sql || ';' FROM sqlite_schema WHERE sql IS NOT NULL "
                                     "ORDER BY tbl_name, type DESC, name",
                   arg);
        if (statements.empty()) {
            Out(s, args.size() > 1 ? "(nothing named " + arg + ")" : "(no tables)");
        }
        for (const std::string &sql : statements) {
            std::size_t b = 0;
            // Splits the statement at its line breaks, so its layout survives instead of appearing
            // as \n from EscapeControls. The loop runs while b is at most the size: for "a\nb" the
            // parts start at 0 and 2, then b becomes 4, past the size of 3, and it ends.
            while (b <= sql.size()) {
                std::size_t e = sql.find('\n', b);
                if (e == std::string::npos) {
                    e = sql.size();
                }
                std::string part = sql.substr(b, e - b);
                if (!part.empty() && part.back() == '\r') {
                    part.pop_back();
                }
                Out(s, EscapeControls(part));
                b = e + 1;
            }
        }
        return true;
    }
    if (name == ".rows") {
        if (args.size() > 1) {
            char *end = nullptr;
            const long long n = std::strtoll(arg.c_str(), &end, 10);
            // "12x" is refused because reading stops at the x. A number too large for long long
            // comes back from strtoll as the largest value, which the upper limit refuses too.
            if (arg.empty() || *end != '\0' || n < 0 || n > 1000000000) {
                Out(s, "Error: .rows takes a number from 0 (no limit) to 1000000000, not " + arg);
                return false;
            }
            s.rowLimit = n;
        }
        // Written after the change, so ".rows 50" answers with the new limit and ".rows" alone
        // with the current one.
        Out(s, s.rowLimit == 0 ? std::string("Every row of a statement is shown.")
                               : "A statement shows at most " + Plural(s.rowLimit, "row", "rows") + ".");
        return true;
    }
    if (name == ".quit" || name == ".exit") {
        Out(s, "KovAPI closes with File > Exit; changes not saved are then discarded, unless AutoSave=1 in "
               "kov.ini saves them.");
        return true;
    }
    Out(s, "Error: unknown command " + name + " (.help lists the commands)");
    return false;
}

// Three short lines for the narrow side pane: what ran and what it showed; what it changed and the
// time; whether changes are unsaved.
std::vector<std::string> StatusLines(const Session &s, const Tally &t, bool ok, double ms) {
    // With two steps done and the third failing this reads "#3 failed, 2 ran"; ran is not raised
    // for the failed step.
    std::string done = ok ? std::to_string(t.ran) + " ran, " + Plural(t.shown, "row", "rows") + " shown"
                          : "#" + std::to_string(t.ran + 1) + " failed, " + std::to_string(t.ran) + " ran";
    char time[32];
    std::snprintf(time, sizeof time, "%.0f ms", ms);
    return {done, std::to_string(t.changed) + " changed, " + time,
            HasUnsavedChanges(s) ? "unsaved changes" : "saved"};
}

// The span of a statement that SQLite would not prepare: up to the first ';' that ends a complete
// statement, or to the end of the line when none does early on.
std::string FailedSpan(const std::string &text, std::size_t pos) {
    std::size_t semi = pos;
    for (int tries = 0; tries < 16; ++tries) {
        // sqlite3_complete knows strings, comments and trigger bodies, so in "SELEC 'a;b'; SELECT
        // 1;" the first semicolon is passed over and the span is "SELEC 'a;b';". Each try scans
        // again from pos, and the limit of 16 bounds that work; after it the rest of the text is
        // the span.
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

std::string EscapeControls(const std::string &utf8) {
    std::string r;
    r.reserve(utf8.size());
    for (char ch : utf8) {
        // Bytes from 0x80 up are copied, so UTF-8 characters stay whole. Byte 0x1B becomes \x1B. A
        // backslash in the text is not doubled, so the result is for display and cannot be turned
        // back with certainty.
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\t') {
            r += "\\t";
        } else if (c == '\n') {
            r += "\\n";
        } else if (c == '\r') {
            r += "\\r";
        } else if (c < 0x20 || c == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            r += hex;
        } else {
            r += ch;
        }
    }
    return r;
}

std::string CutToCells(const std::string &utf8, std::size_t maxCells, const Codec &codec) {
    // Every character takes a cell at least, and no character takes more than two; UTF-8 has at
    // least as many bytes as cells.
    if (utf8.size() <= maxCells || codec.cells(utf8) <= maxCells) {
        return utf8;
    }
    // Room is what is left beside the three dots. With maxCells 2 it is 0 and the last line adds
    // just two dots, so the result keeps within the limit even then.
    const std::size_t room = maxCells >= 3 ? maxCells - 3 : 0;
    std::vector<std::size_t> starts; // character starts, the first room + 1 of them
    for (std::size_t i = 0; i < utf8.size() && starts.size() <= room + 1; ++i) {
        // Bytes of the form 10xxxxxx continue a character and are skipped, so a cut at one of
        // these offsets cannot split one. Entry k is then the length in bytes of the first k
        // characters.
        if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80) {
            starts.push_back(i);
        }
    }
    starts.push_back(utf8.size());
    // The longest prefix of whole characters within room cells.
    std::size_t lo = 0;
    // A binary search over the number of characters; lo is a count known to fit, 0 at first. For
    // "abcdefghij" and maxCells 8, room is 5: 4 characters fit, 6 do not, 5 do, which gives
    // "abcde...".
    std::size_t hi = starts.size() - 1;
    while (lo < hi) {
        // Rounded up, so that with hi just one above lo the upper one is tried; rounded down, mid
        // would equal lo and the loop would not end.
        const std::size_t mid = (lo + hi + 1) / 2;
        if (codec.cells(utf8.substr(0, starts[mid])) <= room) {
            lo = mid;
        } else {
            hi = mid - 1;
        }
    }
    return utf8.substr(0, starts[lo]) + std::string("...").substr(0, maxCells - room);
}

std::string BlobText(const void *data, std::size_t size, std::size_t maxCells) {
    static const char kHex[] = "0123456789ABCDEF";
    const auto *bytes = static_cast<const unsigned char *>(data);
    std::size_t shown = size;
    bool cut = false;
    // X, two quotes and two digits a byte make 3 + 2 * size cells; the cut form needs 6 for X'...'
    // itself. With maxCells 20 a blob of 8 bytes takes 19 and is whole; one of 10 would take 23,
    // so 7 bytes are shown in 6 + 14 = 20 cells.
    if (3 + 2 * size > maxCells) {
        shown = maxCells > 6 ? (maxCells - 6) / 2 : 0;
        cut = true;
    }
    std::string r = "X'";
    // SQLite gives a null pointer for a blob of no bytes; shown is then 0, the data is not touched
    // and the result is X''.
    for (std::size_t i = 0; i < shown; ++i) {
        r += kHex[bytes[i] >> 4];
        r += kHex[bytes[i] & 15];
    }
    r += cut ? "...'" : "'";
    return r;
}

std::vector<std::string> FormatTable(const std::vector<std::string> &names,
                                     const std::vector<std::vector<Cell>> &rows, const Codec &codec) {
    const std::size_t columns = names.size();
    // Widths are in display cells, not bytes, since a UTF-8 character may have several bytes and
    // take one or two cells.
    std::vector<std::size_t> width(columns, 0);
    std::vector<bool> numeric(columns, false); // a column of numbers: its name goes to the right too
    std::vector<bool> other(columns, false);
    std::vector<std::vector<std::size_t>> cells(rows.size());
    for (std::size_t c = 0; c < columns; ++c) {
        width[c] = codec.cells(names[c]);
    }
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (std::size_t c = 0; c < columns && c < rows[r].size(); ++c) {
            const std::size_t n = codec.cells(rows[r][c].text);
            cells[r].push_back(n);
            width[c] = std::max(width[c], n);
            if (rows[r][c].number) {
                // NULL cells count on neither side, so a column of numbers and NULLs still has its
                // name on the right; one real text among the numbers moves the name to the left,
                // while each number keeps to the right.
                numeric[c] = true;
            } else if (rows[r][c].text != "NULL") {
                other[c] = true;
            }
        }
    }
    auto line = [&](const std::vector<std::string> &texts, const std::vector<std::size_t> &sizes,
                    const std::vector<bool> &right) {
        std::string l;
        for (std::size_t c = 0; c < columns; ++c) {
            const std::string text = c < texts.size() ? codec.fromUtf8(texts[c]) : "";
            // The padding comes from cells measured on the UTF-8 text, because the converted text
            // can have another number of bytes.
            const std::size_t pad = c < sizes.size() && sizes[c] < width[c] ? width[c] - sizes[c] : 0;
            if (c > 0) {
                l += "  ";
            }
            if (right[c]) {
                l += std::string(pad, ' ') + text;
            } else {
                l += text + std::string(pad, ' ');
            }
        }
        // Drops the padding after the last column. Names id and name over a row 7, ab give widths
        // 2 and 4, and the lines "id  name", "--  ----" and " 7  ab".
        while (!l.empty() && l.back() == ' ') {
            l.pop_back();
        }
        return l;
    };
    std::vector<std::string> lines;
    lines.reserve(rows.size() + 2);
    std::vector<std::size_t> nameCells(columns);
    std::vector<bool> nameRight(columns);
    std::string rule;
    for (std::size_t c = 0; c < columns; ++c) {
        nameCells[c] = codec.cells(names[c]);
        nameRight[c] = numeric[c] && !other[c];
        rule += (c > 0 ? "  " : "") + std::string(width[c], '-');
    }
    lines.push_back(line(names, nameCells, nameRight));
    lines.push_back(rule);
    std::vector<std::string> texts(columns);
    std::vector<bool> right(columns);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (std::size_t c = 0; c < columns; ++c) {
            texts[c] = c < rows[r].size() ? rows[r][c].text : "";
            right[c] = c < rows[r].size() && rows[r][c].number;
        }
        lines.push_back(line(texts, cells[r], right));
    }
    return lines;
}

bool OpenDatabase(Session &s, const std::string &utf8Name, const std::string &shownName, std::string &why) {
    // Sets the session's fields before anything can fail, and replaces s.db without closing it, so
    // a database that is already open must go through CloseDatabase first.
    s.shownName = shownName;
    s.inMemory = utf8Name == kMemoryDatabaseName;
    s.unsavedStatements = 0;
    sqlite3 *db = nullptr;
    int rc = sqlite3_open_v2(utf8Name.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_busy_timeout(db, kBusyTimeoutMs);
        // Keeps SQLite to its primary result codes, which the comparisons with SQLITE_INTERRUPT
        // rely on.
        sqlite3_extended_result_codes(db, 0);
        // SQLite reads the file only when first asked: the schema tells whether it is a database at all.
        rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr);
    }
    if (rc != SQLITE_OK) {
        // SQLite usually hands back a connection even when opening fails: the message is read from
        // it first and then it is closed. Null means there was no memory for one, and
        // sqlite3_close accepts null. The reason is returned in the session's encoding.
        why = s.codec.fromUtf8(db != nullptr ? sqlite3_errmsg(db) : "not enough memory");
        sqlite3_close(db);
        s.db = nullptr;
        return false;
    }
    s.db = db;
    return true;
}

void WriteStartLines(Session &s) {
    const std::vector<std::string> tables = Column(
        s,
        "SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'",
        "");
    const long long n = tables.empty() ? 0 : std::atoll(tables[0].c_str());
    if (s.out) {
        // Goes to s.out without conversion, so shownName has to be in the session's encoding
        // already, unlike the UTF-8 name that SQLite opens.
        s.out(std::string("SQLite ") + sqlite3_libversion() + ", database " + s.shownName +
              (s.inMemory ? " (in memory, for this session only)" : "") + ": " +
              Plural(n, "table", "tables"));
    }
    Out(s, "End each SQL statement with ';'. SAVE makes the changes durable; .help lists the commands.");
    if (s.side) {
        s.side("Opened, saved");
    }
}

bool RunCommand(Session &s, const std::string &command) {
    const Clock::time_point start = Clock::now();
    // All positions and offsets below are bytes of this UTF-8 text, the form SQLite reads and
    // counts in.
    const std::string text = s.codec.toUtf8(command);
    Tally tally;
    bool ok = true;
    std::size_t pos = 0;
    // Each round runs one dot line, one SAVE or one SQL statement. Preparing them one at a time
    // lets a statement use a table that an earlier one has just made. The first failure ends the
    // loop, and the text after it is not run.
    while (ok) {
        while (pos < text.size() && (IsSqlSpace(text[pos]) || text[pos] == ';')) {
            ++pos;
        }
        if (pos >= text.size()) {
            break;
        }
        std::size_t next = 0;
        if (text[pos] == '.') {
            // A dot command takes its whole line, semicolons included. The line break stays for
            // the skipping loop of the next round.
            std::size_t end = text.find('\n', pos);
            if (end == std::string::npos) {
                end = text.size();
            }
            const std::string line = TrimSql(text.substr(pos, end - pos));
            Echo(s, line);
            ok = RunDot(s, line);
            pos = end;
        } else if (IsSave(text, pos, next)) {
            Echo(s, "SAVE");
            ok = Save(s);
            pos = next;
        } else {
            sqlite3_stmt *prepared = nullptr;
            const char *tail = nullptr;
            const char *begin = text.c_str() + pos;
            const int rc =
                sqlite3_prepare_v2(s.db, begin, static_cast<int>(text.size() - pos), &prepared, &tail);
            // Owns the statement from here on, so the break, the continue and the normal end of
            // the round all finalize it.
            const Statement stmt(prepared);
            if (rc != SQLITE_OK) {
                // Read at once, and the message soon after in ReportError: both describe the
                // connection's latest failure, so no other SQLite call on it may come between.
                const int offset = sqlite3_error_offset(s.db);
                std::string span = FailedSpan(text, pos);
                // SQLite may place the error past the semicolon that FailedSpan stopped at; the
                // longer text then contains the place, so the mark can be set.
                if (offset >= 0 && static_cast<std::size_t>(offset) > span.size()) {
                    span = text.substr(pos);
                }
                const std::string statement = TrimSql(span);
                Echo(s, statement);
                ReportError(s, statement, offset);
                ok = false;
                break;
            }
            const std::size_t used =
                tail != nullptr ? static_cast<std::size_t>(tail - begin) : text.size() - pos;
            if (stmt == nullptr) { // only a comment
                // A comment is neither echoed nor counted as run. Moving on by at least one byte
                // keeps the loop from standing still.
                pos += std::max<std::size_t>(used, 1);
                continue;
            }
            const std::string statement = TrimSql(text.substr(pos, used));
            Echo(s, statement);
            ok = RunStatement(s, stmt.get(), statement, tally);
            pos += used;
        }
        if (ok) {
            ++tally.ran;
        }
    }
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (s.side) {
        for (const std::string &line : StatusLines(s, tally, ok, ms)) {
            s.side(line);
        }
    }
    return ok;
}

bool HasUnsavedChanges(const Session &s) {
    // An open transaction counts as unsaved even when no statement has changed anything yet, as
    // after a BEGIN of the user's.
    return s.db != nullptr && !sqlite3_get_autocommit(s.db);
}

bool CloseDatabase(Session &s) {
    if (s.db == nullptr) {
        // With nothing open this succeeds, so closing twice does no harm.
        return true;
    }
    if (HasUnsavedChanges(s)) {
        const int n = s.unsavedStatements;
        // Changes that were not saved are given up here; whoever wants them kept has to call for a
        // SAVE before closing.
        Run(s, "ROLLBACK");
        Out(s, "Stopped: " + StatementsText(n) + " not saved and discarded.");
    }
    if (sqlite3_close(s.db) != SQLITE_OK) {
        Out(s, std::string("Error: the database cannot be closed: ") + sqlite3_errmsg(s.db));
        // SQLite keeps the connection when it refuses to close it, so s.db stays set and the close
        // can be tried again.
        return false;
    }
    s.db = nullptr;
    return true;
}

} // namespace kovsql
