#pragma once
// What the engine's tests on the host share: two stand-ins for the console's code page, Latin-1 (one
// byte a character) and a double-byte one in which CJK characters take two bytes, so two cells.
#include "core/text.h"

#include <regex>
#include <string>
#include <vector>

namespace kovtest {

using Lines = std::vector<std::string>;

// Code points of a UTF-8 text; a broken sequence gives U+FFFD.
inline std::vector<unsigned> Decode(const std::string &s) {
    std::vector<unsigned> cps;
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        int n = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
        if (n < 0 || i + static_cast<std::size_t>(n) >= s.size() + (n == 0 ? 1 : 0)) {
            cps.push_back(0xFFFD);
            ++i;
            continue;
        }
        unsigned cp = n == 0 ? c : c & (0x3Fu >> n);
        for (int k = 1; k <= n; ++k) {
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]) & 0x3Fu);
        }
        cps.push_back(cp);
        i += static_cast<std::size_t>(n) + 1;
    }
    return cps;
}

inline void Encode(unsigned cp, std::string &out) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

inline std::string Latin1ToUtf8(const std::string &s) {
    std::string r;
    for (char c : s) {
        Encode(static_cast<unsigned char>(c), r);
    }
    return r;
}

inline std::string Utf8ToLatin1(const std::string &s) {
    std::string r;
    for (unsigned cp : Decode(s)) {
        r += cp < 0x100 ? static_cast<char>(cp) : '?';
    }
    return r;
}

inline std::size_t Latin1Cells(const std::string &s) {
    return Utf8ToLatin1(s).size();
}

// The round trip through the code page gives the text back.
inline bool Latin1Holds(const std::string &s) {
    return Latin1ToUtf8(Utf8ToLatin1(s)) == s;
}

// The double-byte stand-in: U+3000.. as lead 0x81..0xFE with a trail byte 0x40..0x7F.
inline constexpr unsigned kDbcsFirst = 0x3000;
inline constexpr unsigned kDbcsLast = kDbcsFirst + 0x7E * 0x40 - 1;

inline std::string DbcsToUtf8(const std::string &s) {
    std::string r;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            r += static_cast<char>(c);
        } else if (c >= 0x81 && c <= 0xFE && i + 1 < s.size() &&
                   static_cast<unsigned char>(s[i + 1]) >= 0x40 &&
                   static_cast<unsigned char>(s[i + 1]) <= 0x7F) {
            Encode(kDbcsFirst + (c - 0x81u) * 0x40 + (static_cast<unsigned char>(s[i + 1]) - 0x40u), r);
            ++i;
        } else {
            r += '?';
        }
    }
    return r;
}

inline std::string Utf8ToDbcs(const std::string &s) {
    std::string r;
    for (unsigned cp : Decode(s)) {
        if (cp < 0x80) {
            r += static_cast<char>(cp);
        } else if (cp >= kDbcsFirst && cp <= kDbcsLast) {
            r += static_cast<char>(0x81 + (cp - kDbcsFirst) / 0x40);
            r += static_cast<char>(0x40 + (cp - kDbcsFirst) % 0x40);
        } else {
            r += '?';
        }
    }
    return r;
}

inline std::size_t DbcsCells(const std::string &s) {
    return Utf8ToDbcs(s).size();
}

inline bool DbcsHolds(const std::string &s) {
    return DbcsToUtf8(Utf8ToDbcs(s)) == s;
}

// Both hold only part of Unicode: Latin-1 no Polish, Czech or Turkish letter of their own, no Greek,
// no emoji; the double-byte one ASCII and CJK (U+3000..) alone.
inline const kovsql::Codec kLatin1{Latin1ToUtf8, Utf8ToLatin1, Latin1Cells, Latin1Holds};
inline const kovsql::Codec kDbcs{DbcsToUtf8, Utf8ToDbcs, DbcsCells, DbcsHolds};

// "あいう" in UTF-8 and in the double-byte stand-in.
inline const std::string kKanaUtf8 = "\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86";
inline const std::string kKanaDbcs = "\x82\x42\x82\x44\x82\x46";

// The bytes as SQL's hexadecimal digits (CAST(X'...' AS TEXT) makes them a text again).
inline std::string Hex(const std::string &bytes) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string r;
    for (char c : bytes) {
        r += kHex[static_cast<unsigned char>(c) >> 4];
        r += kHex[static_cast<unsigned char>(c) & 15];
    }
    return r;
}

// The time in a status line, which varies, as "#".
inline std::string NoTime(const std::string &line) {
    return std::regex_replace(line, std::regex("[0-9]+ ms"), "# ms");
}

} // namespace kovtest
