// The console's code page (ANSI) against the engine's UTF-8, as the session's Codec.
#pragma once

#include "core/text.h"

#include <string>

namespace kovsql {

std::string AnsiToUtf8(const std::string &ansi);
std::string Utf8ToAnsi(const std::string &utf8);
// The fixed-pitch pane gives each byte of the ANSI text a cell, in double-byte code pages too.
std::size_t AnsiCells(const std::string &utf8);
// Whether the ANSI code page holds every character of the text (the round trip gives it back).
bool AnsiHolds(const std::string &utf8);

extern const Codec kAnsiCodec;

// A UTF-8 line as the console's code page shows it: each character it lacks as <U+0141>.
std::string AnsiLine(const std::string &utf8);

} // namespace kovsql
