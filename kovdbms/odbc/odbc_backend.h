// The ODBC back end of the engine: a connection through the Driver Manager (odbc32.dll) to a database
// server, its transaction behind SAVE (autocommit off, SAVE commits), the driver's catalog for the dot
// commands. Windows only: the rules that need no driver are in odbc/odbc_text.h.
#pragma once

#include "core/session.h"

#include <string>
#include <vector>

namespace kovsql {
namespace odbc {

// Connects with a UTF-8 connection string; shownName (UTF-8) names it in the first line. Where the
// Driver Manager can ask (an owner window is given and the driver has a dialog), it asks for what the
// string lacks; else it connects without asking. Null on failure, with why holding the lines that say
// why (UTF-8), with the driver's diagnostics.
Connection *Connect(Session &s, const std::string &utf8Connection, const std::string &shownName,
                    void *ownerWindow, std::vector<std::string> &why);

} // namespace odbc
} // namespace kovsql
