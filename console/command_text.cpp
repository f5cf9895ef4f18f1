/*
 * Tests and compacts a command's bytes, each in one pass and without allocating.
 */
#include "console/command_text.h"

bool IsBlankText(const char *text, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        if (!IsWhiteSpaceByte(static_cast<unsigned char>(text[i]))) {
            return false;
        }
    }
    return true;
}

std::size_t RemoveCarriageReturns(char *text, std::size_t n) {
    std::size_t k = 0;
    // Runs through n itself so that the NUL moves too: "a\r\nb" with n 4 becomes "a\nb" and
    // returns 3.
    for (std::size_t j = 0; j <= n; ++j) {
        if (text[j] == '\r') {
            ++k;
        } else if (k > 0) {
            text[j - k] = text[j];
        }
    }
    return n - k;
}
