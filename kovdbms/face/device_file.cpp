// The platform's word on a file: a name that the name rule lets through may still be a device (a link
// to one, a pipe); its attributes say so without opening it.
#include "face/face.h"
#include "wide/wide_text.h"

namespace kovsql {

bool IsDeviceFile(const std::string &utf8Path) {
    const std::wstring wide = Widen(CP_UTF8, utf8Path);
    if (wide.empty()) {
        return false;
    }
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DEVICE) != 0;
}

} // namespace kovsql
