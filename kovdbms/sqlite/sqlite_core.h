// The SQLite engine's logic without any window code: opening the database, running a command text
// (SQL statements, SAVE and the dot commands), the layout of results and errors, the transaction
// behind SAVE, and the status line. The text conversions of the console's code page are given by the
// caller, so the same paths run natively with stand-ins and in the DLL with the platform's.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

struct sqlite3;

namespace kovsql {

// 4.20.00
constexpr int kVersionNumber = 42000;

// The database file when the command-line tail names none, and the name of one held in memory.
extern const char *const kDefaultDatabaseName;
extern const char *const kMemoryDatabaseName;

// How many rows a statement shows unless .rows says otherwise.
constexpr long long kDefaultRowLimit = 1000;
// A value, a column name or a blob is cut to this many cells, the mark included.
constexpr std::size_t kValueCells = 60;
// The echo of a statement is cut to this many cells.
constexpr std::size_t kEchoCells = 200;
// How long another program's lock is waited for before "database is locked".
constexpr int kBusyTimeoutMs = 1000;

// The console's code page (ANSI) against UTF-8, and the cells that a UTF-8 text takes in the
// fixed-pitch pane once converted (its length in bytes of the code page).
struct Codec {
    std::string (*toUtf8)(const std::string &console);
    std::string (*fromUtf8)(const std::string &utf8);
    std::size_t (*cells)(const std::string &utf8);
};

// Receives one line in the console's code page.
using LineSink = std::function<void(const std::string &line)>;

// One open database and what the engine knows about it between commands.
struct Session {
    sqlite3 *db = nullptr;
    Codec codec{};
    LineSink out;
    LineSink side;
    std::string shownName; // the file as the first line shows it, console code page
    bool inMemory = false;
    long long rowLimit = kDefaultRowLimit; // 0: no limit
    int unsavedStatements = 0;             // statements with changes since the last save
    double statementSeconds = 30;          // a statement running longer is interrupted
    double countSeconds = 2;               // rows beyond the limit are counted this long at most
};

// The database file named by the command-line tail: surrounding blanks (bytes 1..32) dropped, then one
// pair of enclosing double quotes and the blanks inside them; the default name when nothing is left.
std::string DatabaseNameFromTail(const char *tail);

// A value as one line: tabs, line breaks and other control characters written as \t, \n, \r, \xHH.
std::string EscapeControls(const std::string &utf8);

// The text cut to at most maxCells cells, ending in "..." when it was cut; cut at a character.
std::string CutToCells(const std::string &utf8, std::size_t maxCells, const Codec &codec);

// X'..' of the bytes, cut to maxCells cells with "..." before the closing quote.
std::string BlobText(const void *data, std::size_t size, std::size_t maxCells);

// One value of a result as shown: the text (UTF-8, one line, cut) and whether it is a number.
struct Cell {
    std::string text;
    bool number = false;
};

// A result as lines in the console's code page: the header, a rule, one line per row; each column as
// wide as its widest shown value, numbers right-aligned, two blanks between columns.
std::vector<std::string> FormatTable(const std::vector<std::string> &names,
                                     const std::vector<std::vector<Cell>> &rows, const Codec &codec);

// Opens (or creates) the database with a UTF-8 name and reads its schema; a file that is not a
// database is refused and left as it is. A file of no bytes is, as for SQLite, an empty database that
// nothing is written to until a change is saved. On failure session.db is null and why is the reason
// in the console's code page.
bool OpenDatabase(Session &session, const std::string &utf8Name, const std::string &shownName,
                  std::string &why);

// The first lines: SQLite's version, the file and how many tables it holds.
void WriteStartLines(Session &session);

// Runs a command text in the console's code page; writes its answer to the output pane and one
// status line to the side pane. False when a statement failed (those before it have run).
bool RunCommand(Session &session, const std::string &command);

// Whether there are changes since the last save.
bool HasUnsavedChanges(const Session &session);

// Rolls back what is not saved (saying how many statements' changes are lost) and closes the
// database; false only when SQLite cannot close it.
bool CloseDatabase(Session &session);

} // namespace kovsql
