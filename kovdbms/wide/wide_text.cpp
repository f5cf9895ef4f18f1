// Code pages against wide characters through MultiByteToWideChar and WideCharToMultiByte.
#include "wide/wide_text.h"

namespace kovsql {

// Converts by calling the platform twice, first to measure and then to fill a string of that size;
// a failed measurement gives an empty string. The exact forms convert there and back and compare.
bool IsUtf8CodePage(UINT codePage) {
    return codePage == CP_UTF8 || (codePage == CP_ACP && GetACP() == CP_UTF8);
}

std::wstring Widen(UINT codePage, const std::string &text) {
    if (text.empty()) {
        return std::wstring();
    }
    const int size = static_cast<int>(text.size());
    // The explicit length carries embedded NULs through and leaves no terminator in n: "abc" gives
    // 3.
    const int n = MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) {
        MultiByteToWideChar(codePage, 0, text.data(), size, &wide[0], n);
    }
    return wide;
}

std::string Narrow(UINT codePage, const wchar_t *wide, std::size_t length) {
    // The platform call treats a length of 0 as an error, so empty text returns before it.
    if (length == 0) {
        return std::string();
    }
    // UTF-8 takes no flag; every other code page is asked for no best fit.
    const DWORD flags = IsUtf8CodePage(codePage) ? 0 : WC_NO_BEST_FIT_CHARS;
    const int size = static_cast<int>(length);
    const int n = WideCharToMultiByte(codePage, flags, wide, size, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) {
        WideCharToMultiByte(codePage, flags, wide, size, &text[0], n, nullptr, nullptr);
    }
    return text;
}

std::string Narrow(UINT codePage, const std::wstring &wide) {
    return Narrow(codePage, wide.data(), wide.size());
}

bool WidenExact(UINT codePage, const std::string &text, std::wstring &wide) {
    wide = Widen(codePage, text);
    // In UTF-8 a lone byte FF widens to U+FFFD, which narrows to EF BF BD, hence false; wide is
    // overwritten even then.
    return Narrow(codePage, wide) == text;
}

bool NarrowExact(UINT codePage, const std::wstring &wide, std::string &text) {
    text = Narrow(codePage, wide);
    return Widen(codePage, text) == wide;
}

} // namespace kovsql
