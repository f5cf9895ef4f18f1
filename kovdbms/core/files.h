// Files that the engine's dot commands read and write: names as a command gives them, the checks
// every name passes, and files written beside their place and renamed into it once complete, so a
// failure or a kill never leaves half a file. The file system is a seam, as the code page is: the
// host's here, the platform's wide-character calls in the DLL.
#pragma once

#include "core/session.h"

#include <cstdio>
#include <string>
#include <vector>

namespace kovsql {

// What the engine needs of the file system; names are UTF-8, failures errno values.
struct FileSystem {
    // The absolute form of a name relative to the working directory.
    std::string (*fullPath)(const std::string &utf8);
    // fopen; nullptr with errno set on failure.
    std::FILE *(*open)(const std::string &utf8, const char *mode);
    // Flushes the file to the disk and closes it: 0 or an errno value.
    int (*commit)(std::FILE *file);
    // Puts the file from in the place of to, replacing it: 0 or an errno value.
    int (*replace)(const std::string &from, const std::string &to);
    void (*remove)(const std::string &utf8);
    // Whether two names lead to the same file (through a link, another spelling); false when either
    // cannot be looked at.
    bool (*sameFile)(const std::string &a, const std::string &b);
    // The full names of the files in a folder whose names end with the suffix (ASCII, any case).
    std::vector<std::string> (*filesEnding)(const std::string &folder, const std::string &suffix);
};

// The session's file system (the platform's, given by the face; the host's in the native builds).
const FileSystem &Files(const Session &s);

// Why a file could not be read or written, from its errno value.
std::string FileReason(int error, bool writing);

// The one place where a file name given to a dot command is checked: made absolute (into full) and
// refused, with why, when it is a device (the engine's device rule, device_names.h), or for writing
// when it is the open database or one of its journals.
bool CheckFileName(const Session &s, const std::string &utf8Name, bool writing, std::string &full,
                   std::string &why);

// The temporary file that a target is written to before it is renamed into place.
std::string TempNameFor(const std::string &target);

// Removes what commands that were killed before their end left beside the database (NAME.kov-new,
// with SQLite's journals of one) in its folder, saying so; a file that another program has open is
// left alone.
void RemoveStrayFiles(Session &s, const std::string &database);

// The whole of a file; false with why.
bool ReadWholeFile(const Session &s, const std::string &full, std::string &bytes, std::string &why);

// CheckFileName for a dot command: false, with "Error: cannot read NAME: why." written, when refused.
bool CheckedFileName(Session &s, const std::string &utf8Name, bool writing, std::string &full);

// A text file's content as UTF-8: UTF-8 without its byte-order mark, or, when it is not UTF-8, the
// console's code page converted (converted is then set). False, with the error written, when it
// cannot be read.
bool ReadTextFile(Session &s, const std::string &full, std::string &text, bool *converted = nullptr);

// A file on its way to its place: written to its temporary file, renamed over the target by
// CommitOut; dropped (the temporary removed, the target untouched) on every other path.
struct OutFile {
    const FileSystem *fs = nullptr;
    std::string target;
    std::string temp;
    std::FILE *file = nullptr;
    int error = 0; // the first write error
    OutFile() = default;
    OutFile(const OutFile &) = delete;
    OutFile &operator=(const OutFile &) = delete;
    ~OutFile();
};

bool OpenOut(const Session &s, OutFile &out, const std::string &target, std::string &why);
void Put(OutFile &out, const std::string &bytes);
bool CommitOut(OutFile &out, std::string &why);
void DropOut(OutFile &out);

} // namespace kovsql
