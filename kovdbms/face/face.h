// What the DLL's Windows face has in files of its own beside its entry points: the one session of the
// engine, the choice of back end, the command on the engine's thread, the close question, devices.
#pragma once

#include <windows.h>

#include "core/session.h"

#include <string>

namespace kovsql {

// The open database and what the engine knows between Init and Stop.
extern Session g_session;
extern Progress g_progress;

// Opens the database that the command-line tail names (a connection string: the database server
// through ODBC; else a SQLite file, by default kov.db in the user's Documents), writing its first
// lines; false when it cannot be opened, said in the pane and in a message box owned by the main
// window.
bool OpenFromTail(HWND hMainWnd, const char *cmdLineTail);

// .open's opener: a connection string or a file name as a command gives it.
Connection *OpenNamed(Session &s, const std::string &utf8Name, OpenFailure &failure);

// Runs the command on the engine's thread while the console's thread hands its lines to the console
// and runs the thread's messages, with the Stop window after a while; the command's result.
int ExecOnEngineThread(HWND hMainWnd, const std::string &command);
// Runs the command on the calling thread (when no engine thread can be had).
int ExecHere(const std::string &command);

// Closes the database at the console's close: unsaved changes in a file are first offered for saving in
// the engine's own message box owned by the main window (none while Windows ends the session).
bool CloseAskingFirst(HWND owner, Session &session);

// Whether an existing file is something other than a file on a disk (a device, a pipe), asked without
// opening it.
bool IsDeviceFile(const std::string &utf8Path);

} // namespace kovsql
