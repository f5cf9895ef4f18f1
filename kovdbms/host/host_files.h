// The host's own file system (POSIX) for the engine's native builds: its tests, drivers and
// benchmarks on Linux. The DLL has the platform's (face/windows_files.h).
#pragma once

#include "core/files.h"

namespace kovsql {

extern const FileSystem kHostFiles;

} // namespace kovsql
