// The demo engine's database file on disk: loading it whole and replacing it atomically. Windows only.
#pragma once

#include <string>

namespace kovdemo {

// When this environment variable is set to anything but "" or "0", SAVE ends the process with exit code
// kCrashExitCode after the temporary file is complete and before it replaces the database, the way a
// crash at the worst moment would.
extern const char *const kCrashAfterTmpVariable;
constexpr unsigned kCrashExitCode = 99;

enum class ReadStatus { Loaded, Missing, Failed };

struct FileRead {
    ReadStatus status = ReadStatus::Failed;
    std::string bytes; // the whole file when Loaded
    std::string error; // why not, when Failed
};

// Reads the whole file. A file that does not exist is Missing; any other failure is Failed.
FileRead ReadDatabaseFile(const std::string &path);

// Writes bytes to path + ".tmp", flushes and closes it, then renames it over path in one step, so the
// file at path is always either the old database or the new one. Returns the empty text on success,
// else why not (the old file is then untouched and the temporary file removed).
std::string SaveDatabaseFile(const std::string &path, const std::string &bytes);

// The absolute form of path, so that a later change of working directory does not move the database;
// path itself when the system cannot make one.
std::string FullPathName(const std::string &path);

} // namespace kovdemo
