// The SQLite back end of the engine: a database file (or one in memory) and the transaction behind
// SAVE, with SQLite's own statement splitting and messages.
#pragma once

#include "engine_core.h"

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

// Opens (or creates) the database with a UTF-8 name and reads its schema; a file that is not a
// database is refused and left as it is. A file of no bytes is, as for SQLite, an empty database that
// nothing is written to until a change is saved. On success the session's back end is SQLite; on
// failure no database is open and why is the reason in the console's code page.
bool OpenDatabase(Session &session, const std::string &utf8Name, const std::string &shownName,
                  std::string &why);

} // namespace kovsql
