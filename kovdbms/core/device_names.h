// Names of Windows devices, which are never opened as database files: a serial port or the console
// would block the engine or read and write something that is not a file.
#pragma once

#include <string>

namespace kovsql {

// The device that a file name (UTF-8, any path form) names, as it is written there ("COM1", "aux"):
// a reserved name (CON PRN AUX NUL CONIN$ CONOUT$ COM1-9 LPT1-9, also with the superscript digits ¹²³)
// as its last part with any extension, in any case, with blanks or dots after it; or a path in the
// device namespaces \\.\ and \\?\ (a drive or UNC path under \\?\ aside). Empty when it names none.
std::string DeviceInName(const std::string &utf8Path);

// Whether an existing file is something other than a file on a disk (a device, a pipe); given by the
// platform, null where there is none to ask.
extern bool (*g_isDeviceFile)(const std::string &utf8Path);

// The one check of every file the engine opens: empty when the name may be opened, else the refusal,
// "COM1 is a device, not a database file" (no final period)
std::string RefuseDevice(const std::string &utf8Path);

// RefuseDevice, and a name that is not UTF-8, which would reach the file system altered (its stray
// bytes made into U+FFFD) and so name another file than the one given.
std::string RefuseFileName(const std::string &utf8Path);

} // namespace kovsql
