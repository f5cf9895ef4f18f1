// Text between a code page (the console's ANSI one, or UTF-8) and the platform's wide characters, for
// the engine's Windows files and its back ends. A character that a code page lacks becomes the
// platform's replacement (for CP_ACP its default character).
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

namespace kovsql {

std::wstring Widen(UINT codePage, const std::string &text);
std::string Narrow(UINT codePage, const wchar_t *wide, std::size_t length);
std::string Narrow(UINT codePage, const std::wstring &wide);

} // namespace kovsql
