// The file system of the engine's dot commands on Windows: UTF-8 names as wide-character names,
// a file flushed to the disk before it is renamed over its target in one step.
#include "face/windows_files.h"

#include "wide/wide_text.h"

#include <windows.h>

#include <cerrno>
#include <io.h>

namespace kovsql {

namespace {

// Folds Win32 codes into errno values so that Commit and Replace report failures in one scheme,
// where 0 means success. A code without a case becomes EIO, so a failed call cannot turn into 0
// here.
int ErrnoOf(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
        return EACCES;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return EBUSY;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_INVALID_NAME:
        return EINVAL;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    default:
        return EIO;
    }
}

std::string FullPath(const std::string &utf8) {
    const std::wstring wide = Widen(CP_UTF8, utf8);
    std::wstring full(MAX_PATH, L'\0');
    DWORD n = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), &full[0], nullptr);
    // On success the call returns the length without the terminator, but for a short buffer the
    // size needed with it. A path of 300 characters first gives 301, and the second call, with 301
    // places, gives 300, which passes the check below.
    if (n >= full.size()) {
        full.assign(n, L'\0');
        n = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), &full[0], nullptr);
    }
    // Zero is a failure, and a count still too large means the path grew between the calls. The
    // caller then gets the name back as given, with no error.
    if (n == 0 || n >= full.size()) {
        return utf8;
    }
    full.resize(n);
    return Narrow(CP_UTF8, full);
}

std::FILE *Open(const std::string &utf8, const char *mode) {
    const std::wstring wmode(mode, mode + std::char_traits<char>::length(mode));
    const std::wstring wide = Widen(CP_UTF8, utf8);
    std::FILE *file = _wfopen(wide.c_str(), wmode.c_str());
    // Windows refuses a folder as access denied: it is said as what it is.
    const DWORD attributes = file == nullptr ? GetFileAttributesW(wide.c_str()) : INVALID_FILE_ATTRIBUTES;
    // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit too, so it must be ruled out
    // first. It also stands for a successful open, which leaves errno alone.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        errno = EISDIR;
    }
    return file;
}

// Closes the file on every path, so the caller must not use it afterwards. The result is 0 or the
// first error met.
int Commit(std::FILE *file) {
    int error = 0;
    // The order matters: fflush hands the C library's buffer to the system, and only then can
    // FlushFileBuffers push those bytes to the disk.
    if (std::fflush(file) != 0) {
        error = errno;
    } else if (!FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file))))) {
        error = ErrnoOf(GetLastError());
    }
    // The close stands first in the condition so that it runs even after an earlier error, which
    // it does not overwrite.
    if (std::fclose(file) != 0 && error == 0) {
        error = errno;
    }
    return error;
}

int Replace(const std::string &from, const std::string &to) {
    // Without MOVEFILE_COPY_ALLOWED a move to another volume fails instead of becoming a copy, so
    // both names must lie on one volume.
    if (!MoveFileExW(Widen(CP_UTF8, from).c_str(), Widen(CP_UTF8, to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return ErrnoOf(GetLastError());
    }
    return 0;
}

void Remove(const std::string &utf8) {
    DeleteFileW(Widen(CP_UTF8, utf8).c_str());
}

// The volume and the file's index: the same file whatever link or spelling leads to it.
bool Identity(const std::string &utf8, BY_HANDLE_FILE_INFORMATION &info) {
    // Access 0 asks for metadata only, and full sharing avoids clashes with other open handles.
    // FILE_FLAG_BACKUP_SEMANTICS is needed to open folders.
    HANDLE h =
        CreateFileW(Widen(CP_UTF8, utf8).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return false;
    }
    const BOOL ok = GetFileInformationByHandle(h, &info);
    CloseHandle(h);
    return ok != FALSE;
}

// False also when either name cannot be opened, so it does not prove two different files. The
// short circuit keeps unfilled structures from being compared.
bool SameFile(const std::string &a, const std::string &b) {
    BY_HANDLE_FILE_INFORMATION x;
    BY_HANDLE_FILE_INFORMATION y;
    return Identity(a, x) && Identity(b, y) && x.dwVolumeSerialNumber == y.dwVolumeSerialNumber &&
           x.nFileIndexHigh == y.nFileIndexHigh && x.nFileIndexLow == y.nFileIndexLow;
}

std::vector<std::string> FilesEnding(const std::string &folder, const std::string &suffix) {
    std::vector<std::string> files;
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW(Widen(CP_UTF8, folder + "\\*" + suffix).c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) {
        return files;
    }
    do {
        // For "a.db" and ".db" the comparison starts at offset 1. The strict size test keeps that
        // offset above zero, so a file named just ".db" is left out.
        const std::string name = Narrow(CP_UTF8, found.cFileName);
        // The pattern also finds short names that match; only long names that end so are taken.
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && name.size() > suffix.size() &&
            CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, name.c_str() + name.size() - suffix.size(),
                           static_cast<int>(suffix.size()), suffix.c_str(),
                           static_cast<int>(suffix.size())) == CSTR_EQUAL) {
            files.push_back(folder + "\\" + name);
        }
    } while (FindNextFileW(find, &found));
    FindClose(find);
    return files;
}

} // namespace

// The entries are matched by position, so their order must follow FileSystem.
const FileSystem kWindowsFiles = {FullPath, Open, Commit, Replace, Remove, SameFile, FilesEnding};

} // namespace kovsql
