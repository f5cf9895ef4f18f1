// Where the SQLite engine keeps its database when the command-line tail names none: kov.db in the
// folder KovAPI of the user's own Documents, whatever the working directory.
#pragma once

#include <string>

namespace kovsql {

// With a blank tail (nothing but blanks, or "" alone), the full path of the default database, as
// UTF-8 for SQLite and in the ANSI code page as the console shows it, and true; the folder is made
// when it is missing. False for a tail that names a file, and when the user has no Documents folder.
bool DefaultDatabasePath(const char *cmdLineTail, std::string &utf8, std::string &shown);

} // namespace kovsql
