// Where the SQLite engine keeps its database when the command-line tail names none: kov.db in the
// folder KovAPI of the user's own Documents, whatever the working directory.
#pragma once

#include <string>

namespace kovsql {

// With a blank tail (nothing but blanks, or "" alone), the full path of the default database, as
// UTF-8 for SQLite and in the ANSI code page as the console shows it, and true; the folder is made
// when it is missing. False for a tail that names a file, and when the user has no Documents folder.
// When the user has no database there yet and KovAPI 1.0's shared one (KovAPI in the public
// Documents) exists, it is copied there first; note is then the line that says so, or where the
// shared one is when it could not be copied (console code page); otherwise empty.
bool DefaultDatabasePath(const char *cmdLineTail, std::string &utf8, std::string &shown, std::string &note);

} // namespace kovsql
