// The console's code page against UTF-8, through the platform's wide characters, with no best fit.
#include "face/code_page.h"

#include "wide/wide_text.h"

namespace kovsql {

std::string AnsiToUtf8(const std::string &ansi) {
    return Narrow(CP_UTF8, Widen(CP_ACP, ansi));
}

std::string Utf8ToAnsi(const std::string &utf8) {
    return Narrow(CP_ACP, Widen(CP_UTF8, utf8));
}

std::size_t AnsiCells(const std::string &utf8) {
    return Utf8ToAnsi(utf8).size();
}

bool AnsiHolds(const std::string &utf8) {
    std::wstring wide;
    std::string ansi;
    return WidenExact(CP_UTF8, utf8, wide) && NarrowExact(CP_ACP, wide, ansi);
}

const Codec kAnsiCodec = {AnsiToUtf8, Utf8ToAnsi, AnsiCells, AnsiHolds};

std::string AnsiLine(const std::string &utf8) {
    return Utf8ToAnsi(HeldLine(utf8, kAnsiCodec));
}

} // namespace kovsql
