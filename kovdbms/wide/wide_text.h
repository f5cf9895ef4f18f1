// Text between a code page (the console's ANSI one, or UTF-8) and the platform's wide characters, for
// the engine's Windows files and its back ends. No conversion here ever puts a look-alike in place of
// a character (no best fit): a character that a code page lacks becomes the platform's replacement
// (for CP_ACP its default character), and the exact forms say so.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

namespace kovsql {

std::wstring Widen(UINT codePage, const std::string &text);
std::string Narrow(UINT codePage, const wchar_t *wide, std::size_t length);
std::string Narrow(UINT codePage, const std::wstring &wide);

// The same, true only when the round trip gives the same text back: every byte sequence is a
// character of the code page (for UTF-8: valid UTF-8), every wide character is one the code page holds
// (for UTF-8: no unpaired surrogate).
bool WidenExact(UINT codePage, const std::string &text, std::wstring &wide);
bool NarrowExact(UINT codePage, const std::wstring &wide, std::string &text);

// Whether the code page is UTF-8 (CP_UTF8, or CP_ACP where the ANSI code page is UTF-8).
bool IsUtf8CodePage(UINT codePage);

} // namespace kovsql
