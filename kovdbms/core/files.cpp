// File names as the dot commands take them, their checks, and files renamed into place once complete.
#include "core/files.h"

#include "core/csv_text.h"
#include "core/device_names.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kovsql {

namespace {

// Bytes outside A to Z pass unchanged, so UTF-8 sequences stay whole and no locale has a say.
char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Names compared as the platform's file systems may: without case for ASCII letters, / as \.
bool SameFile(const std::string &a, const std::string &b) {
    // Neither folding changes a length, so names of different lengths cannot match.
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const char x = a[i] == '\\' ? '/' : Lower(a[i]);
        const char y = b[i] == '\\' ? '/' : Lower(b[i]);
        if (x != y) {
            return false;
        }
    }
    return true;
}

// It must stay in lower case: EndsWithTempSuffix lowers the name's characters but not these.
const char *const kTempSuffix = ".kov-new";

bool EndsWithTempSuffix(const std::string &name) {
    const std::size_t n = std::char_traits<char>::length(kTempSuffix);
    if (name.size() < n) {
        return false;
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (Lower(name[name.size() - n + i]) != kTempSuffix[i]) {
            return false;
        }
    }
    return true;
}

// A name without a slash lies in "."; for "/a.db" the slash itself is kept, as cutting it would
// leave an empty folder name.
std::string FolderOf(const std::string &path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

} // namespace

const FileSystem &Files(const Session &s) {
    return *s.files;
}

// The direction matters for ENOENT: when writing, the file need not exist yet, so the missing part
// is its folder.
std::string FileReason(int error, bool writing) {
    switch (error) {
    case ENOENT:
        return writing ? "its folder does not exist" : "there is no such file";
    case ENOTDIR:
        return "a part of its path is not a folder";
    case EACCES:
    case EPERM:
        return "access is denied";
    case EISDIR:
        return "it is a folder";
    case ENOSPC:
        return "the disk is full";
    case EROFS:
        return "the disk is read-only";
    case EBUSY:
        return "another program is using it";
    case ENAMETOOLONG:
        return "the name is too long";
    case EINVAL:
        return "the name is not valid";
    case ENOMEM:
        return "not enough memory";
    default:
        return std::strerror(error);
    }
}

// The checks run from the name alone to the session's state, and the first refusal sets why. Once
// the name has passed as UTF-8, full is filled even if a later check refuses it, so callers must
// go by the result.
bool CheckFileName(const Session &s, const std::string &utf8Name, bool writing, std::string &full,
                   std::string &why) {
    if (utf8Name.empty()) {
        why = "no file is named";
        return false;
    }
    if (!IsUtf8(utf8Name)) {
        why = "its name is no UTF-8 text, so it would reach the file system altered";
        return false;
    }
    // A device is refused by the name as typed, before the full path can make it a device path.
    full = Files(s).fullPath(utf8Name);
    if (!RefuseDevice(utf8Name).empty() || !RefuseDevice(full).empty()) {
        why = "it is a device, not a file";
        return false;
    }
    // Writing to such a name could collide with the temporary file of another target, and
    // RemoveStrayFiles would take the result for a leftover.
    if (writing && EndsWithTempSuffix(full)) {
        why = "a name ending in .kov-new is the engine's own, for a file not yet complete";
        return false;
    }
    if (writing && s.connection != nullptr) {
        const std::string &open = s.connection->file;
        // The empty suffix stands for the database itself and picks the message. With the database
        // a.db, the names a.db, a.db-journal, a.db-wal and a.db-shm are refused. An empty open
        // name has no file to protect.
        for (const char *suffix : {"", "-journal", "-wal", "-shm"}) {
            if (!open.empty() && SameFile(full, open + suffix)) {
                why = *suffix == 0 ? "it is the open database" : "it is a journal of the open database";
                return false;
            }
        }
    }
    return true;
}

std::string TempNameFor(const std::string &target) {
    return target + kTempSuffix;
}

void RemoveStrayFiles(Session &s, const std::string &database) {
    const FileSystem &fs = Files(s);
    if (database.empty() || fs.filesEnding == nullptr) {
        return;
    }
    const std::string folder = FolderOf(database);
    std::vector<std::string> removed;
    // The suffixes follow the temporary one, so this looks for .kov-new, .kov-new-journal and so
    // on, across the whole folder and not just for this database's name.
    for (const char *suffix : {"", "-journal", "-wal", "-shm"}) {
        for (const std::string &file : fs.filesEnding(folder, kTempSuffix + std::string(suffix))) {
            fs.remove(file);
            if (fs.open != nullptr) {
                // remove returns no result, so opening the file again is the test: if that works,
                // the file is still there and is left out of the report.
                std::FILE *still = fs.open(file, "rb");
                if (still != nullptr) {
                    std::fclose(still); // another program has it open: it is its own
                    continue;
                }
            }
            // For a name without a slash, npos + 1 is 0 and the whole name is kept.
            removed.push_back(file.substr(file.find_last_of("/\\") + 1));
        }
    }
    if (!removed.empty()) {
        std::string names;
        for (const std::string &name : removed) {
            names += (names.empty() ? "" : ", ") + name;
        }
        Out(s, "Removed " + Plural(static_cast<long long>(removed.size()), "file", "files") +
                   " that commands killed before their end had left unfinished in " + folder + ": " + names +
                   ".");
    }
}

// An empty file is a success with empty bytes. After a read error, bytes holds the part read so
// far, so it counts only when the result is true.
bool ReadWholeFile(const Session &s, const std::string &full, std::string &bytes, std::string &why) {
    std::FILE *f = Files(s).open(full, "rb");
    if (f == nullptr) {
        why = FileReason(errno, false);
        return false;
    }
    bytes.clear();
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        bytes.append(buffer, n);
    }
    const bool failed = std::ferror(f) != 0;
    // errno is saved before fclose, which may overwrite it.
    const int error = errno;
    std::fclose(f);
    if (failed) {
        why = FileReason(error, false);
        return false;
    }
    return true;
}

bool CheckedFileName(Session &s, const std::string &name, bool writing, std::string &full) {
    std::string why;
    if (!CheckFileName(s, name, writing, full, why)) {
        Out(s,
            std::string("Error: ") + (writing ? "cannot write " : "cannot read ") + name + ": " + why + ".");
        return false;
    }
    return true;
}

bool ReadTextFile(Session &s, const std::string &full, std::string &text, bool *converted) {
    std::string why;
    std::string bytes;
    if (!ReadWholeFile(s, full, bytes, why)) {
        Out(s, "Error: cannot read " + full + ": " + why + ".");
        return false;
    }
    text = WithoutBom(bytes);
    const bool utf8 = IsUtf8(text);
    // The text goes in as a copy because the same string receives the conversion.
    if (!utf8 && !ToUtf8Exact(s.panes.codec, std::string(text), text)) {
        Out(s, "Error: cannot read " + full +
                   ": it is neither UTF-8 nor text of the console's code page (bytes that are no characters "
                   "of it).");
        return false;
    }
    if (converted != nullptr) {
        *converted = !utf8;
    }
    return true;
}

// Leaving a scope without CommitOut therefore drops the file; after a successful commit DropOut
// finds nothing left to do.
OutFile::~OutFile() {
    DropOut(*this);
}

bool OpenOut(const Session &s, OutFile &out, const std::string &target, std::string &why) {
    // An OutFile used again first gives up its former file, so neither its handle nor its
    // temporary is left behind.
    DropOut(out);
    out.fs = &Files(s);
    out.target = target;
    out.temp = TempNameFor(target);
    out.error = 0;
    out.file = out.fs->open(out.temp, "wb");
    if (out.file == nullptr) {
        why = FileReason(errno, true);
        return false;
    }
    return true;
}

// The first error stays and turns later calls into no-ops, so callers can write without checking
// and learn of it from CommitOut. EIO stands in when errno is 0, as 0 would read as success.
void Put(OutFile &out, const std::string &bytes) {
    if (out.file != nullptr && out.error == 0 && !bytes.empty() &&
        std::fwrite(bytes.data(), 1, bytes.size(), out.file) != bytes.size()) {
        out.error = errno != 0 ? errno : EIO;
    }
}

bool CommitOut(OutFile &out, std::string &why) {
    if (out.file == nullptr) {
        why = "it was not opened";
        return false;
    }
    int error = out.error;
    std::FILE *file = out.file;
    // commit closes the handle even when it fails, so the pointer is cleared first; otherwise
    // DropOut would close it a second time.
    out.file = nullptr;
    const int closed = out.fs->commit(file);
    // An earlier write error is the reason reported, though commit had to run anyway to close the
    // file. The target is replaced only when both writing and commit succeeded.
    if (error == 0) {
        error = closed;
    }
    if (error == 0) {
        error = out.fs->replace(out.temp, out.target);
    }
    if (error != 0) {
        out.fs->remove(out.temp);
        out.temp.clear();
        why = FileReason(error, true);
        return false;
    }
    // The temporary now stands under the target's name; with temp empty, DropOut has no file to
    // remove.
    out.temp.clear();
    return true;
}

// Closing comes before removing, since Windows may refuse to remove an open file. Both fields are
// cleared, so a second call does nothing.
void DropOut(OutFile &out) {
    if (out.file != nullptr) {
        std::fclose(out.file);
        out.file = nullptr;
    }
    if (out.fs != nullptr && !out.temp.empty()) {
        out.fs->remove(out.temp);
        out.temp.clear();
    }
}

} // namespace kovsql
