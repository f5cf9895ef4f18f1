// One session of the engine, whatever database is behind it: the open database (a connection of one
// of the back ends, whose own state follows the Connection at its start), the panes it writes to, how
// results show, the file the next result goes to, the transaction behind SAVE and the command that
// runs. Each concern is a struct of its own; the back end is reached only through its table of
// functions (core/backend.h).
#pragma once

#include "core/text.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace kovsql {

// 4.20.00
constexpr int kVersionNumber = 42000;

// How many rows a statement shows unless .rows says otherwise.
constexpr long long kDefaultRowLimit = 1000;

// Receives one line in the console's code page.
using LineSink = std::function<void(const std::string &line)>;
// Told as each statement (or dot command, or SAVE) of a command begins: its UTF-8 text, whether it
// writes, and how many statements' changes are unsaved before it.
using StatementSink = std::function<void(const std::string &utf8Statement, bool writes, int unsaved)>;

// How far the running command has come, read by another thread while it runs; a stop asked for by
// another thread. The caller resets it before each command.
struct Progress {
    std::atomic<long long> rows{0}; // rows of the command's results, shown, written and counted
    std::atomic<bool> stop{false};  // the user asked to stop the command
};

// What a command's statements did, for the status lines.
struct Tally {
    int ran = 0;
    long long shown = 0;
    long long changed = 0;
};

// The two panes and the console's code page.
struct Panes {
    Codec codec{};
    LineSink out;
    LineSink side;
};

// How a result's rows show in the output pane (.mode).
enum class OutputMode { Table, Csv, Line, List };

// How results show: .rows, .mode, .nullvalue, .timer, and how long rows beyond the limit are counted.
struct Display {
    long long rowLimit = kDefaultRowLimit; // 0: no limit
    OutputMode mode = OutputMode::Table;
    std::string nullText = "NULL"; // UTF-8
    bool nullTextSet = false;      // by .nullvalue; else csv and list show NULL as nothing
    bool timer = false;
    double countSeconds = 2;
};

// The file that the next result goes to (.once); none while path is empty.
struct PendingOnce {
    std::string path; // UTF-8, absolute
    bool bom = false;
};

// An open savepoint of the transaction behind SAVE (the user's, or the command's own) and how many
// statements' changes were unsaved when it began.
struct Savepoint {
    std::string name;
    int unsavedBefore = 0;
};

// The transaction behind SAVE, as the engine counts it (core/transaction.h keeps it).
struct Transaction {
    int unsaved = 0; // statements with changes since the last save
    // The open savepoints, oldest first, the command's own among them; the index of the command's own
    // (-1 while the command has none) and the statement after which it began (0: the command's start).
    std::vector<Savepoint> savepoints;
    int commandSavepoint = -1;
    int commandSavepointAfter = 0;
    bool userBegun = false;         // begun by the user's BEGIN rather than by a change
    bool savepointsRefused = false; // the database takes no savepoint: commands are not all or nothing
};

// The command that runs.
struct RunningCommand {
    int statement = 0;            // the number of its statement that runs (1 for the first)
    int readDepth = 0;            // .read inside .read
    Progress *progress = nullptr; // none: nobody watches and nobody stops
    StatementSink starts;
    // The command's tally while it runs, and the rows it had changed when its own savepoint last
    // ended (a SAVE inside it): what stands of it when the rest is undone.
    Tally *tally = nullptr;
    long long changedKept = 0;
};

struct Backend;

// The open database as the core knows it. A back end's connection begins with it and goes on with the
// back end's own state, which only the back end's functions look at.
struct Connection {
    const Backend *backend = nullptr;
    std::string shownName;  // the database as its first line names it, UTF-8
    std::string file;       // the database file, UTF-8 and absolute; empty for none (in memory, a server)
    bool temporary = false; // it ends with the session (a database in memory)
    // How its SQL writes a character by number, for values the code page cannot show.
    CharSpelling spelling = CharSpelling::SqliteChar;
};

struct FileSystem;

// Why a database could not be opened (UTF-8), and the command that salvages what can be read of the
// file, without the new file's name (".recover \"C:\\x.db\""); empty when nothing can be.
struct OpenFailure {
    std::string why;
    std::string salvage;
};

struct Session {
    Panes panes;
    Display display;
    PendingOnce once;
    Transaction tx;
    RunningCommand command;
    // The open database; none while no database is open. Changed and closed only under the lock, which
    // a stop from another thread takes too.
    Connection *connection = nullptr;
    std::mutex connectionLock;
    // The file system of the dot commands (the host's when none is given).
    const FileSystem *files = nullptr;
    // Opens a database by the name a command gives (.open); empty: .open is refused.
    std::function<Connection *(Session &, const std::string &utf8Name, OpenFailure &)> openDatabase;
    // Closes the database as the console's close does, asking about unsaved changes (.open); empty:
    // .open asks for SAVE or ROLLBACK first instead.
    std::function<bool(Session &)> closeAsking;
    // SAVE at close waits this long for another program's lock.
    double closeLockSeconds = 10;
    // The bytes of the process's address space in use now, for the line of a command that ran out of
    // memory; null where it is not known.
    long long (*memoryInUse)() = nullptr;
};

// A line to the output pane, given in UTF-8.
void Out(Session &s, const std::string &utf8);
// Text that may hold line breaks, as lines of the output pane (a CR before a line break dropped).
void OutLines(Session &s, const std::string &utf8);
// A line to the side pane, given in UTF-8.
void Side(Session &s, const std::string &utf8);

// How the open database's SQL writes a character by number (SQLite's when none is open).
CharSpelling SpellingOf(const Session &s);

// "1 statement's changes", "2 statements' changes".
std::string StatementsText(int n);

// Whether the user asked to stop the running command.
bool StopRequested(const Session &s);

// What a command that ran out of memory is told: "Not enough memory for WHAT (1,903 MB of the
// process's address space in use)." (without the figure where it is not known).
std::string OutOfMemoryText(const Session &s, const std::string &what);

} // namespace kovsql
