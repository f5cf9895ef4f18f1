// The ODBC back end of the engine: a connection through the Driver Manager (odbc32.dll) to a database
// server, its transaction behind SAVE (autocommit off, SAVE commits), the driver's catalog for the dot
// commands. Windows only: the rules that need no driver are in odbc_text.h.
#pragma once

#include "engine_core.h"

#include <string>
#include <vector>

namespace kovsql {
namespace odbc {

// Connects with a UTF-8 connection string. Where the Driver Manager can ask (an owner window is
// given and the driver has a dialog), it asks for what the string lacks; else it connects without
// asking. On success the session's back end is ODBC; on failure nothing is connected and why holds
// the lines that say why (UTF-8), with the driver's diagnostics.
bool Connect(Session &session, const std::string &utf8Connection, void *ownerWindow,
             std::vector<std::string> &why);

} // namespace odbc
} // namespace kovsql
