// The version line and the version error text for any 32-bit version: they fit their buffers,
// keep to the lengths the console promises and equal an independent formatting.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "engine/version_text.h"

namespace {

// Two digits at least, the minus sign counting as one: "%02d".
std::string TwoDigits(int value) {
    std::string s = std::to_string(value);
    if (s.size() < 2) {
        s.insert(0, 2 - s.size(), '0');
    }
    return s;
}

// C++ division truncates toward zero and the remainder keeps the dividend's sign.
std::string Dotted(int version) {
    const int major = version / 10000;
    const int minor = version / 100 % 100;
    const int patch = version % 100;
    return std::to_string(major) + "." + TwoDigits(minor) + "." + TwoDigits(patch);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, data, size < sizeof bits ? size : sizeof bits);
    int version;
    std::memcpy(&version, &bits, sizeof version);

    // Each buffer exactly its declared size on the heap, so that an overflow is caught.
    std::unique_ptr<char[]> lineBytes(new char[VERSION_LINE_SIZE]);
    std::memset(lineBytes.get(), 0x55, VERSION_LINE_SIZE);
    auto &line = *reinterpret_cast<char(*)[VERSION_LINE_SIZE]>(lineBytes.get());
    FormatVersionLine(version, line);
    if (std::memchr(line, '\0', VERSION_LINE_SIZE) == nullptr) {
        std::abort();
    }
    const std::string lineText(line);
    if (lineText != "KovAPI DBMS Version " + Dotted(version)) {
        std::abort();
    }
    if (version >= MIN_ENGINE_VERSION && lineText.size() > 32) {
        std::abort();
    }

    std::unique_ptr<char[]> errorBytes(new char[VERSION_ERROR_SIZE]);
    std::memset(errorBytes.get(), 0x55, VERSION_ERROR_SIZE);
    auto &error = *reinterpret_cast<char(*)[VERSION_ERROR_SIZE]>(errorBytes.get());
    FormatVersionError(version, error);
    if (std::memchr(error, '\0', VERSION_ERROR_SIZE) == nullptr) {
        std::abort();
    }
    const std::string errorText(error);
    if (errorText != "Wrong dynamic link library\n\nThe DBMS engine from kovdbms.dll version " +
                         Dotted(version) + "\n\nYou must use DBMS engine version 4.10.00 or later") {
        std::abort();
    }
    if (version >= 0 && version < MIN_ENGINE_VERSION && errorText.size() > 127) {
        std::abort();
    }
    if (version < 0 && errorText.size() > 135) {
        std::abort();
    }
    return 0;
}
