// The SQLite back end of the engine: a database file (or one in memory) and the transaction behind
// SAVE, with SQLite's own statement splitting and messages, and SQLite's own data commands.
#pragma once

#include "core/session.h"

#include <string>

namespace kovsql {

// The database file when the command-line tail names none, and the name of one held in memory.
extern const char *const kDefaultDatabaseName;
extern const char *const kMemoryDatabaseName;

// How long another program's lock is waited for before "database is locked".
constexpr int kBusyTimeoutMs = 1000;

// The database file named by the command-line tail: surrounding blanks (bytes 1..32) dropped, then one
// pair of enclosing double quotes and the blanks inside them; the default name when nothing is left.
std::string DatabaseNameFromTail(const char *tail);

// Opens (or creates) the database with a UTF-8 name (absolute, or kMemoryDatabaseName) and reads its
// schema; a file that is not a database is refused and left as it is. A file of no bytes is, as for
// SQLite, an empty database that nothing is written to until a change is saved. shownName (UTF-8)
// names it in its first line. Null on failure, with why and what may salvage the file.
Connection *OpenSqlite(Session &s, const std::string &utf8Name, const std::string &shownName,
                       OpenFailure &failure);

// The same for a name as a command gives it (.open): made absolute and checked as every file name of
// a command is.
Connection *OpenSqliteNamed(Session &s, const std::string &utf8Name, OpenFailure &failure);

} // namespace kovsql
