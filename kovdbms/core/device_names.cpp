// Names of Windows devices: the rule on the name alone, and the platform's word on an existing file.
#include "core/device_names.h"

#include "core/csv_text.h"
#include "core/text.h"

namespace kovsql {

bool (*g_isDeviceFile)(const std::string &utf8Path) = nullptr;

namespace {

bool IsSlash(char c) {
    return c == '\\' || c == '/';
}

// "COM" or "LPT" followed by one digit 1-9 or a superscript one, two or three.
bool IsPortName(const std::string &upper) {
    if (upper.compare(0, 3, "COM") != 0 && upper.compare(0, 3, "LPT") != 0) {
        return false;
    }
    const std::string digit = upper.substr(3);
    return (digit.size() == 1 && digit[0] >= '1' && digit[0] <= '9') || digit == "\xC2\xB9" ||
           digit == "\xC2\xB2" || digit == "\xC2\xB3";
}

} // namespace

std::string DeviceInName(const std::string &path) {
    // The device namespace; under \\?\ a drive (C:\) or UNC\ is a file path.
    if (path.size() >= 4 && IsSlash(path[0]) && IsSlash(path[1]) && (path[2] == '.' || path[2] == '?') &&
        IsSlash(path[3])) {
        const std::string rest = path.substr(4);
        const bool drive = rest.size() >= 3 && rest[1] == ':' && IsSlash(rest[2]) &&
                           ((rest[0] >= 'A' && rest[0] <= 'Z') || (rest[0] >= 'a' && rest[0] <= 'z'));
        const bool unc = Upper(rest.substr(0, 4)) == "UNC\\" || Upper(rest.substr(0, 4)) == "UNC/";
        if (path[2] == '.' || (!drive && !unc)) {
            return path;
        }
    }
    // The last part of the path (after a drive's colon too), without the blanks and dots after it.
    std::size_t start = path.size();
    while (start > 0 && !IsSlash(path[start - 1]) && path[start - 1] != ':') {
        --start;
    }
    std::string last = path.substr(start);
    while (!last.empty() && (last.back() == ' ' || last.back() == '.')) {
        last.pop_back();
    }
    // The name before its first extension, without the blanks before the dot.
    std::string base = last.substr(0, last.find('.'));
    while (!base.empty() && base.back() == ' ') {
        base.pop_back();
    }
    const std::string upper = Upper(base);
    static const char *const kReserved[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (const char *name : kReserved) {
        if (upper == name) {
            return last;
        }
    }
    return IsPortName(upper) ? last : std::string();
}

std::string RefuseDevice(const std::string &utf8Path) {
    std::string device = DeviceInName(utf8Path);
    if (device.empty() && g_isDeviceFile != nullptr && g_isDeviceFile(utf8Path)) {
        device = utf8Path;
    }
    return device.empty() ? std::string() : device + " is a device, not a database file";
}

std::string RefuseFileName(const std::string &utf8Path) {
    if (!IsUtf8(utf8Path)) {
        const Codec utf8Only{nullptr, nullptr, nullptr, [](const std::string &text) { return IsUtf8(text); }};
        return HeldLine(utf8Path, utf8Only) +
               " is not a name the engine can pass on unaltered (bytes that are no UTF-8 characters)";
    }
    return RefuseDevice(utf8Path);
}

} // namespace kovsql
