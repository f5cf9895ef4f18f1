// Carriage-return removal and the blank test on arbitrary text: every byte but CR stays in its
// order, NUL included, and a text is sent exactly when it holds a byte that is not white space.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "console/command_text.h"

namespace {

bool IsWhite(unsigned char c) {
    switch (c) {
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case ' ':
        return true;
    default:
        return false;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string original(reinterpret_cast<const char *>(data), size);
    std::string expected;
    bool holdsNonWhite = false;
    for (const char c : original) {
        if (c != '\r') {
            expected += c;
        }
        if (!IsWhite(static_cast<unsigned char>(c))) {
            holdsNonWhite = true;
        }
    }

    // The text and its NUL on the heap, exactly, so that a write past the NUL is caught.
    std::unique_ptr<char[]> text(new char[size + 1]);
    if (size > 0) {
        std::memcpy(text.get(), data, size);
    }
    text[size] = '\0';

    const bool sent = !IsBlankText(text.get(), size);
    if (sent != holdsNonWhite) {
        std::abort();
    }

    const std::size_t n = RemoveCarriageReturns(text.get(), size);
    if (n != expected.size() || text[n] != '\0') {
        std::abort();
    }
    if (std::memcmp(text.get(), expected.data(), n) != 0) {
        std::abort();
    }
    if (std::memchr(text.get(), '\r', n) != nullptr) {
        std::abort();
    }
    // What is sent still holds a byte that is not white space once its CRs are gone.
    if (sent && IsBlankText(text.get(), n)) {
        std::abort();
    }
    return 0;
}
