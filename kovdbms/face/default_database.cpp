// The default database in the user's Documents, found through the shell (SHGetFolderPathW, which
// Windows maps to the known folder Documents, also when the user has moved it).
//
// KovAPI 1.0 kept its database in the folder KovAPI of the public Documents, which its Start menu
// entry started the console in. When the user has no database of their own yet (no file, or one of
// no bytes) and that shared one exists, the first start copies it into the user's folder through
// SQLite's backup API (a whole, consistent copy even while another program writes to it), written
// beside its place and renamed into it once complete, and says so; the shared file stays as it is
// for the computer's other users. A copy that fails says where the shared file is and how to open it.
#include "face/default_database.h"

#include "face/code_page.h"

#include "sqlite/sqlite_backend.h"
#include "wide/wide_text.h"

#include <windows.h>

#include <shlobj.h>
#include <sqlite3.h>

namespace kovsql {

namespace {

bool IsBlankTail(const char *tail) {
    if (tail == nullptr) {
        return true;
    }
    // The core's reading of the tail: blanks, optionally inside one pair of double quotes.
    if (DatabaseNameFromTail(tail) != kDefaultDatabaseName) {
        return false;
    }
    for (const char *p = tail; *p != '\0'; ++p) {
        if (static_cast<unsigned char>(*p) > 0x20 && *p != '"') {
            return false;
        }
    }
    return true;
}

// The size of a file, or -1 when there is no such file (or it is a folder).
long long FileBytes(const std::wstring &path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return -1;
    }
    return static_cast<long long>((static_cast<unsigned long long>(data.nFileSizeHigh) << 32) |
                                  data.nFileSizeLow);
}

// Where KovAPI 1.0 kept kov.db for every user, or empty when the computer has no public Documents.
std::wstring SharedDatabasePath() {
    wchar_t folder[MAX_PATH];
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_COMMON_DOCUMENTS, nullptr, SHGFP_TYPE_CURRENT, folder))) {
        return std::wstring();
    }
    return std::wstring(folder) + L"\\KovAPI\\kov.db";
}

// Copies the database from into the new file to (UTF-8 names); false with SQLite's reason in why.
bool BackUp(const std::string &from, const std::string &to, std::string &why) {
    sqlite3 *source = nullptr;
    sqlite3 *target = nullptr;
    int rc = sqlite3_open_v2(from.c_str(), &source, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3 *failed = source;
    if (rc == SQLITE_OK) {
        rc = sqlite3_open_v2(to.c_str(), &target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        failed = target;
    }
    if (rc == SQLITE_OK) {
        sqlite3_backup *backup = sqlite3_backup_init(target, "main", source, "main");
        rc = backup != nullptr ? SQLITE_OK : SQLITE_ERROR;
        int step = SQLITE_DONE;
        // Another program's write lock is waited for as long as a statement waits for it.
        for (int waited = 0; backup != nullptr; waited += 50) {
            step = sqlite3_backup_step(backup, -1);
            if ((step != SQLITE_BUSY && step != SQLITE_LOCKED) || waited >= kBusyTimeoutMs) {
                break;
            }
            Sleep(50);
        }
        if (backup != nullptr) {
            rc = sqlite3_backup_finish(backup);
        }
        if (rc == SQLITE_OK && step != SQLITE_DONE) {
            rc = step;
            failed = nullptr;
        }
    }
    if (rc != SQLITE_OK) {
        why = failed != nullptr ? sqlite3_errmsg(failed) : sqlite3_errstr(rc);
    }
    if (sqlite3_close(target) != SQLITE_OK && rc == SQLITE_OK) {
        rc = SQLITE_ERROR;
        why = "the copy cannot be closed";
    }
    sqlite3_close(source);
    return rc == SQLITE_OK;
}

// The first start after KovAPI 1.0: its shared database copied to target (which holds nothing), or
// the line that says where it is. Empty when there is nothing to carry over.
std::string CarryOverSharedDatabase(const std::wstring &target) {
    const std::wstring shared = SharedDatabasePath();
    if (shared.empty() || FileBytes(target) > 0 || FileBytes(shared) <= 0 ||
        CompareStringOrdinal(shared.c_str(), -1, target.c_str(), -1, TRUE) == CSTR_EQUAL) {
        return std::string();
    }
    const std::string sharedShown = AnsiLine(Narrow(CP_UTF8, shared));
    const std::string targetShown = AnsiLine(Narrow(CP_UTF8, target));
    const std::wstring fresh = target + L".kov-new";
    DeleteFileW(fresh.c_str());
    std::string why;
    if (BackUp(Narrow(CP_UTF8, shared), Narrow(CP_UTF8, fresh), why)) {
        // A file of no bytes (an empty database) is taken over; one with data appeared meanwhile is kept.
        const DWORD replace = FileBytes(target) == 0 ? MOVEFILE_REPLACE_EXISTING : 0;
        if (MoveFileExW(fresh.c_str(), target.c_str(), replace | MOVEFILE_WRITE_THROUGH)) {
            return "The database of KovAPI 1.0, shared by the users of this computer, " + sharedShown +
                   ", was copied to " + targetShown +
                   ", where KovAPI now keeps each user's own; the shared file stays as it was.";
        }
        if (FileBytes(target) > 0) {
            DeleteFileW(fresh.c_str());
            return std::string();
        }
        why = "it cannot be renamed into its place";
    }
    DeleteFileW(fresh.c_str());
    return "The database of KovAPI 1.0, " + sharedShown + ", could not be copied to " + targetShown + " (" +
           AnsiLine(why) + "); it is unchanged. To work in it, run .open \"" + sharedShown +
           "\" or start KovAPI with its name.";
}

} // namespace

bool DefaultDatabasePath(const char *cmdLineTail, std::string &utf8, std::string &shown, std::string &note) {
    note.clear();
    if (!IsBlankTail(cmdLineTail)) {
        return false;
    }
    wchar_t documents[MAX_PATH];
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_PERSONAL | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT,
                                documents))) {
        return false;
    }
    std::wstring folder = std::wstring(documents) + L"\\KovAPI";
    // A folder that cannot be made shows as the database that cannot be opened, with SQLite's reason.
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::string name(kDefaultDatabaseName); // plain ASCII
    const std::wstring path = folder + L"\\" + std::wstring(name.begin(), name.end());
    note = CarryOverSharedDatabase(path);
    utf8 = Narrow(CP_UTF8, path);
    shown = AnsiLine(utf8);
    return !utf8.empty();
}

} // namespace kovsql
