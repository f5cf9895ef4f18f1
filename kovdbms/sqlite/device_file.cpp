// The platform's word on a file: a name that the name rule lets through may still be a device (a link
// to one, a pipe); its attributes say so without opening it.
#include "sqlite_face.h"

namespace kovsql {

bool IsDeviceFile(const std::string &utf8Path) {
    const int size = static_cast<int>(utf8Path.size());
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8Path.data(), size, nullptr, 0);
    if (n <= 0) {
        return false;
    }
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8Path.data(), size, &wide[0], n);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DEVICE) != 0;
}

} // namespace kovsql
