// A command's way through the engine, whatever database is behind it: a command text split into SAVE
// lines, dot commands and SQL statements, run in order inside the command's own savepoint, with the
// status lines of the side pane; and the open database's first lines, its stop and its close.
#pragma once

#include "core/session.h"

#include <string>

namespace kovsql {

// Runs a command text in the console's code page; writes its answer to the output pane and the
// status lines to the side pane. False when something of it failed; all that the command changed is
// then undone.
bool ExecCommand(Session &s, const std::string &command);

// Runs a text given in UTF-8 (a command, a file that .read runs) into the tally; false when
// something of it failed.
bool RunScript(Session &s, const std::string &utf8, Tally &tally);

// The first lines of the open database.
void WriteStartLines(Session &s);

// Asks the statement that runs now to stop, from another thread; nothing when none runs.
void InterruptStatement(Session &s);

// Discards what is not saved (saying how many statements' changes are lost) and closes the
// database; false only when it cannot be closed. Nothing happens when none is open.
bool CloseDatabase(Session &s);

// The line that says a database cannot be opened at start, with how to salvage what can be read of it
// when anything can be (UTF-8).
std::string CannotOpenText(const std::string &name, const OpenFailure &failure);

// Puts a connection in place of the open one (none: no database is open); the one that was open must
// have been closed.
void SetConnection(Session &s, Connection *connection);

} // namespace kovsql
