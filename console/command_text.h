// Turning the input window's text into an engine command. No window code: tested and fuzzed natively.
#pragma once

#include <cstddef>

// Exactly tab, LF, vertical tab, form feed, CR and space; no byte of 0x80..0xFF, whatever the code page.
constexpr bool IsWhiteSpaceByte(unsigned char c) {
    return c == 0x20 || (c >= 0x09 && c <= 0x0D);
}

// True when the n bytes hold nothing but white space (or n is 0).
bool IsBlankText(const char *text, std::size_t n);

// Removes every CR in place from the n bytes and the NUL behind them; returns the new length.
std::size_t RemoveCarriageReturns(char *text, std::size_t n);
