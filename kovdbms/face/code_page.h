// The console's code page (ANSI) against the engine's UTF-8, as the session's Codec.
#pragma once

#include "core/text.h"

#include <string>

namespace kovsql {

std::string AnsiToUtf8(const std::string &ansi);
std::string Utf8ToAnsi(const std::string &utf8);
// The fixed-pitch pane gives each byte of the ANSI text a cell, in double-byte code pages too.
std::size_t AnsiCells(const std::string &utf8);

extern const Codec kAnsiCodec;

} // namespace kovsql
