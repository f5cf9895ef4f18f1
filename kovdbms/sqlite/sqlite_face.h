// What the SQLite kovdbms.dll's face has in files of its own beside its entry points.
#pragma once

#include <windows.h>

#include "engine_core.h"

#include <string>

namespace kovsql {

// Closes the database at the console's close: unsaved changes in a file are first offered for saving in
// the engine's own message box owned by the main window (none while Windows ends the session).
bool CloseAskingFirst(HWND owner, Session &session);

// Whether an existing file is something other than a file on a disk (a device, a pipe), asked without
// opening it.
bool IsDeviceFile(const std::string &utf8Path);

} // namespace kovsql
