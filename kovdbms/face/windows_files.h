// The file system of the engine's dot commands on Windows: wide-character names from UTF-8.
#pragma once

#include "core/files.h"

namespace kovsql {

extern const FileSystem kWindowsFiles;

} // namespace kovsql
