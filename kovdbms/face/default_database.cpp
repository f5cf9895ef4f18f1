// The default database in the user's Documents, found through the shell (SHGetFolderPathW, which
// Windows maps to the known folder Documents, also when the user has moved it).
#include "face/default_database.h"

#include "sqlite/sqlite_backend.h"
#include "wide/wide_text.h"

#include <windows.h>

#include <shlobj.h>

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

} // namespace

bool DefaultDatabasePath(const char *cmdLineTail, std::string &utf8, std::string &shown) {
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
    utf8 = Narrow(CP_UTF8, path);
    shown = Narrow(CP_ACP, path);
    return !utf8.empty();
}

} // namespace kovsql
