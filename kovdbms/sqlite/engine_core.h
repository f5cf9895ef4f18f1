// The engine's logic without any window code, whatever database is behind it: a command text split
// into SAVE, dot commands and SQL statements; the echo of each statement; results laid out as tables
// under the .rows limit; the status lines of the side pane. A back end (SQLite, ...) runs the SQL and
// keeps the transaction behind SAVE; it plugs in through the table of functions in Backend. The text
// conversions of the console's code page are given by the caller, so the same paths run natively with
// stand-ins and in the DLL with the platform's.
#pragma once

#include "core_text.h"
#include "result_table.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

struct sqlite3;

namespace kovsql {

// The ODBC back end's connection (Windows only).
struct OdbcLink;

// 4.20.00
constexpr int kVersionNumber = 42000;

// How many rows a statement shows unless .rows says otherwise.
constexpr long long kDefaultRowLimit = 1000;
// The echo of a statement shows at most this many of its lines and of its cells, then says it stops.
constexpr std::size_t kEchoLines = 100;
constexpr std::size_t kEchoCells = 20000;
// The mark under an error goes right under the echo's last line up to this column; else the line is
// shown again, cut to this many cells around the error.
constexpr std::size_t kCaretCells = 100;

// Receives one line in the console's code page.
using LineSink = std::function<void(const std::string &line)>;
// Told as each statement (or dot command, or SAVE) of a command begins: its UTF-8 text, whether it
// writes, and how many statements' changes are unsaved before it.
using StatementSink = std::function<void(const std::string &utf8Statement, bool writes, int unsaved)>;

// A result's rows are written page by page: a page holds at most this many rows, and is written as
// soon as its first row has waited this long.
constexpr std::size_t kPageRows = 1000;
constexpr double kPageSeconds = 0.1;

// How far the running command has come, read by another thread while it runs; a stop asked for by
// another thread. The caller resets it before each command.
struct Progress {
    std::atomic<long long> rows{0}; // rows of the command's results, shown and counted
    std::atomic<bool> stop{false};  // the user asked to stop the command
};

struct Session;
struct FileSystem;

// How a result's rows show in the output pane (.mode).
enum class OutputMode { Table, Csv, Line, List };

// What a command's statements did, for the status lines.
struct Tally {
    int ran = 0;
    long long shown = 0;
    long long changed = 0;
};

// What a database back end does for the engine. Every function writes its own answer (and its
// errors) to the output pane through the session.
struct Backend {
    // Runs the SQL statement that begins at pos of the UTF-8 command text: echoes it, shows its result
    // and answer. used is set to the bytes of the text it took (the statement and its ';'); when only
    // comments are left it takes them, runs nothing and sets ran to false. False when it failed.
    bool (*runStatement)(Session &s, const std::string &text, std::size_t pos, std::size_t &used, bool &ran,
                         Tally &tally);
    // SAVE: makes the changes since the last save durable.
    bool (*save)(Session &s);
    // Whether there are changes since the last save.
    bool (*hasUnsaved)(const Session &s);
    // The catalog for the dot commands, as UTF-8 lines: table and view names (PATTERN as in LIKE, or
    // empty for all), the schema of all or of one name (in the order it was made, so that it can be
    // run again), index names of all or of one table. False when the catalog cannot be read, with the
    // error line written.
    bool (*tables)(Session &s, const std::string &pattern, std::vector<std::string> &names);
    bool (*schema)(Session &s, const std::string &name, std::vector<std::string> &statements);
    bool (*indexes)(Session &s, const std::string &table, std::vector<std::string> &names);
    // The first lines after the database is open.
    void (*writeStartLines)(Session &s);
    // Discards what is not saved (saying so) and closes; false only when the database cannot be closed.
    bool (*close)(Session &s);
    // A command's start and end: when ok is false, all that the command changed is undone (saying so).
    // Either may be null: the back end's commands are not undone as a whole.
    void (*beginCommand)(Session &s);
    void (*endCommand)(Session &s, bool ok);
    // SAVE at close, waiting longer for another program's lock than a typed statement does; says
    // "Saved ..." on success, else sets why (UTF-8). Null: nothing is asked at close.
    bool (*saveAtClose)(Session &s, std::string &why);
    // Asks the statement that runs now to stop; called from another thread than the one running it.
    void (*interrupt)(Session &s);
};

// An open savepoint of the transaction behind SAVE (the user's, or the command's own) and how many
// statements' changes were unsaved when it began.
struct Savepoint {
    std::string name;
    int unsavedBefore = 0;
};

// One open database and what the engine knows about it between commands.
struct Session {
    const Backend *backend = nullptr; // none while no database is open
    Codec codec{};
    LineSink out;
    LineSink side;
    std::string shownName;                 // the database as the first line shows it, console code page
    long long rowLimit = kDefaultRowLimit; // 0: no limit
    int unsavedStatements = 0;             // statements with changes since the last save
    double countSeconds = 2;               // rows beyond the limit are counted this long at most
    double closeLockSeconds = 10;          // SAVE at close waits this long for another program's lock
    // The number of the command's statement that runs (1 for the first), as the status line counts.
    int commandStatement = 0;
    Progress *progress = nullptr; // none: nobody watches and nobody stops
    StatementSink statementStarts;
    // The SQLite back end's connection.
    sqlite3 *db = nullptr;
    bool inMemory = false;
    // Its open savepoints, oldest first, the command's own among them; the index of the command's own
    // (-1 while the command has none), the statement after which it began (0: the command's start),
    // and whether the transaction was begun by the user's BEGIN rather than by a change.
    std::vector<Savepoint> savepoints;
    int commandSavepoint = -1;
    int commandSavepointAfter = 0;
    bool userTransaction = false;
    // Data in and out (data_commands.cpp): the file system (the host's when none is given), how rows
    // show in the pane, the file that the next statement's rows go to, statement times.
    const FileSystem *files = nullptr;
    OutputMode mode = OutputMode::Table;
    std::string nullText = "NULL"; // UTF-8
    bool timer = false;
    std::string onceFile; // UTF-8, absolute; empty when none is waiting
    bool onceBom = false;
    int readDepth = 0;        // .read inside .read
    bool salvageable = false; // the refused file's pages may be read by .recover
    // Closes the database as the console's close does, asking about unsaved changes (.open); empty:
    // .open asks for SAVE or ROLLBACK first instead.
    std::function<bool(Session &)> closeAsking;
    // The ODBC back end's connection.
    OdbcLink *odbc = nullptr;
};

// What the engine asks at close when changes are unsaved, in the console's code page: the face gives
// message boxes, a test its answers.
struct CloseQuestions {
    // Windows is ending the session: nothing is asked and the changes are discarded.
    bool sessionEnding = false;
    // "Save the changes to FILE before closing?": true for Yes.
    std::function<bool(const std::string &question)> askSave;
    // The save failed (the text says why): true for Retry, false for Cancel (discard).
    std::function<bool(const std::string &why)> askRetry;
};

// Runs a command text in the console's code page; writes its answer to the output pane and the
// status lines to the side pane. False when a statement failed; the back end then undoes what the command
// changed.
bool RunCommand(Session &session, const std::string &command);

// Runs a command text given in UTF-8 (a command, a file that .read runs) into the tally.
bool RunText(Session &session, const std::string &utf8, Tally &tally);

// Whether there are changes since the last save.
bool HasUnsavedChanges(const Session &session);

// The first lines of the open database.
void WriteStartLines(Session &session);

// Discards what is not saved (saying how many statements' changes are lost) and closes the
// database; false only when it cannot be closed. Nothing happens when none is open.
bool CloseDatabase(Session &session);
// The same at the console's close: unsaved changes in a file are first offered for saving.
bool CloseDatabase(Session &session, const CloseQuestions &questions);

// --- For the back ends and the engine's own rooms ---

// The line under the first line of the open database.
extern const char *const kStartHint;

// Asks the statement that runs now to stop, from another thread; nothing when none runs.
void InterruptStatement(Session &session);

// A line to the output pane, given in UTF-8.
void Out(Session &s, const std::string &utf8);
// The echo of a statement: its lines as typed, the first after "> ", the others after "  " (a tab as
// one blank), up to kEchoLines lines and kEchoCells cells, then a line that says it stops there.
void Echo(Session &s, const std::string &utf8Statement);
// The mark at byte offset of a statement where an error lies (none for an offset outside it): right
// under the echo when afterEcho, the error is on its last line and near enough; else the statement's
// line that holds the error shown again ("line 3: ...", cut around the error when long) with the mark
// under it.
void Caret(Session &s, const std::string &utf8Statement, int offset, bool afterEcho);
// "1 statement's changes", "2 statements' changes".
std::string StatementsText(int n);
// After a failed command's own savepoint is rolled back: "Nothing of this command was kept: statement 3
// failed." (or "... after statement 2 ..." when a SAVE or ROLLBACK inside it ended its savepoint).
void SayCommandUndone(Session &s);
// A statement that ends the command's savepoint (SAVE, ROLLBACK, RELEASE or ROLLBACK TO of an older
// savepoint): what the command did up to it stands; a later failure undoes only what comes after it.
void EndCommandSavepointHere(Session &s);
// The most recent open savepoint of that name (names compared without case), -1 when none is.
int FindSavepoint(const Session &s, const std::string &name);
// A RELEASE (or, rolledBack, a ROLLBACK TO) of the open savepoint at that index has run: the command's
// own savepoint ends with it when it lay inside, and a rollback says how many statements' changes it
// undid. Nothing happens for -1, a savepoint that the engine did not see made.
void SavepointEnded(Session &s, int at, bool rolledBack);

// Whether the user asked to stop the running command.
bool StopRequested(const Session &s);

// The rows of one result on their way to the pane, shown up to the .rows limit and counted beyond it,
// written page by page as they come.
struct ResultRows {
    std::vector<std::string> names;
    std::vector<std::vector<Cell>> rows; // the page not yet written
    TableLayout layout;
    long long shown = 0;       // rows written
    long long more = 0;        // rows past the limit, counted
    bool countStopped = false; // counting ended before the last row
    bool readOnly = true;      // a statement that writes runs to its end
    std::chrono::steady_clock::time_point countUntil{};
    std::chrono::steady_clock::time_point pageSince{}; // when the page's first row came
};

// Whether the next row is to be shown (else it is only counted).
bool WantsRow(const Session &s, const ResultRows &r);
// Takes a row to be shown; writes the page when it is full or its first row has waited long enough.
void AddRow(Session &s, ResultRows &r, std::vector<Cell> row);
// Writes the page when its first row has waited long enough (for a statement that is slow to give
// the next row).
void WriteDuePage(Session &s, ResultRows &r);
// Counts a row past the limit; false when counting has gone on long enough.
bool CountRow(const Session &s, ResultRows &r);
// Writes the rest of the table and the line that says how many rows there were.
void WriteRows(Session &s, ResultRows &r, Tally &tally);
// Writes the rows taken before a failure, without a count line.
void WriteRowsBeforeFailure(Session &s, ResultRows &r, Tally &tally);

// One dot command line (UTF-8); false when it fails.
bool RunDot(Session &s, const std::string &line);
// The dot commands that move data in and out (.read .import .once .dump .backup .recover .open .mode
// .nullvalue .timer): false when the line is none of them, else ok says whether it worked.
bool RunDataDot(Session &s, const std::string &line, bool &ok);
// Their lines of .help.
std::vector<std::string> DataHelp();
// What the refusal of a database file adds when .recover can salvage it, in the console's code page.
std::string RecoverHint(const Session &s, const std::string &shownName);

// Whether a line (without its line break) is a SAVE line: its only word is SAVE, in any case, with
// blanks, ';' and comments that end on the line aside.
bool IsSaveLine(const std::string &line);

// The parts of a command text in order: SQL (with dot lines) between the SAVE lines, and the SAVE
// lines. A line is a SAVE line when it is one by IsSaveLine and does not lie inside a quoted string,
// a quoted name or a /* comment */ that an earlier line began.
struct CommandPart {
    std::size_t begin;
    std::size_t end;
    bool save;
};
std::vector<CommandPart> SplitAtSaveLines(const std::string &text);

// SAVE as a statement among others at pos: the word SAVE with only blanks and comments before a ';',
// the end of its line or the end of the text; next is where the text goes on.
bool IsSave(const std::string &text, std::size_t pos, std::size_t &next);

} // namespace kovsql
