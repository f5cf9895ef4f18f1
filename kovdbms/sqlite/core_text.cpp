// Text rules of the engine: words, trims, escapes and cuts.
#include "core_text.h"

#include <algorithm>
#include <cstdio>

namespace kovsql {

bool IsBlank(char c) {
    return static_cast<unsigned char>(c) <= 0x20;
}

bool IsSqlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool IsWordChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
}

std::string Upper(std::string s) {
    for (char &c : s) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return s;
}

std::string Plural(long long n, const char *one, const char *many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The words of a statement in upper case, outside quotes and comments, up to max of them.
std::vector<std::string> Words(const std::string &sql, std::size_t max) {
    std::vector<std::string> words;
    std::size_t i = 0;
    const std::size_t n = sql.size();
    while (i < n && words.size() < max) {
        const char c = sql[i];
        if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
            while (i < n && sql[i] != '\n') {
                ++i;
            }
        } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
            const std::size_t end = sql.find("*/", i + 2);
            i = end == std::string::npos ? n : end + 2;
        } else if (c == '\'' || c == '"' || c == '`' || c == '[') {
            const char close = c == '[' ? ']' : c;
            const std::size_t end = sql.find(close, i + 1);
            i = end == std::string::npos ? n : end + 1;
        } else if (IsWordChar(c)) {
            const std::size_t start = i;
            while (i < n && IsWordChar(sql[i])) {
                ++i;
            }
            words.push_back(Upper(sql.substr(start, i - start)));
        } else {
            ++i;
        }
    }
    return words;
}

// Narrows [begin, end) of the text past the bytes that `drop` takes, at both ends.
void TrimRange(const std::string &s, bool (*drop)(char), std::size_t &begin, std::size_t &end) {
    while (begin < end && drop(s[begin])) {
        ++begin;
    }
    while (end > begin && drop(s[end - 1])) {
        --end;
    }
}

std::string TrimSql(const std::string &s) {
    std::size_t b = 0;
    std::size_t e = s.size();
    TrimRange(s, IsSqlSpace, b, e);
    return s.substr(b, e - b);
}

// A statement's text on one line: each line break or tab becomes one blank, so byte offsets stay.
std::string OneLine(std::string s) {
    for (char &c : s) {
        if (c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\v') {
            c = ' ';
        }
    }
    return s;
}

std::string EscapeControls(const std::string &utf8) {
    std::string r;
    r.reserve(utf8.size());
    for (char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\t') {
            r += "\\t";
        } else if (c == '\n') {
            r += "\\n";
        } else if (c == '\r') {
            r += "\\r";
        } else if (c < 0x20 || c == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            r += hex;
        } else {
            r += ch;
        }
    }
    return r;
}

std::string CutToCells(const std::string &utf8, std::size_t maxCells, const Codec &codec) {
    // Every character takes a cell at least, and no character takes more than two; UTF-8 has at
    // least as many bytes as cells.
    if (utf8.size() <= maxCells || codec.cells(utf8) <= maxCells) {
        return utf8;
    }
    const std::size_t room = maxCells >= 3 ? maxCells - 3 : 0;
    std::vector<std::size_t> starts; // character starts, the first room + 1 of them
    for (std::size_t i = 0; i < utf8.size() && starts.size() <= room + 1; ++i) {
        if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80) {
            starts.push_back(i);
        }
    }
    starts.push_back(utf8.size());
    // The longest prefix of whole characters within room cells.
    std::size_t lo = 0;
    std::size_t hi = starts.size() - 1;
    while (lo < hi) {
        const std::size_t mid = (lo + hi + 1) / 2;
        if (codec.cells(utf8.substr(0, starts[mid])) <= room) {
            lo = mid;
        } else {
            hi = mid - 1;
        }
    }
    return utf8.substr(0, starts[lo]) + std::string("...").substr(0, maxCells - room);
}

std::string BlobText(const void *data, std::size_t size, std::size_t maxCells) {
    static const char kHex[] = "0123456789ABCDEF";
    const auto *bytes = static_cast<const unsigned char *>(data);
    std::size_t shown = size;
    bool cut = false;
    if (3 + 2 * size > maxCells) {
        shown = maxCells > 6 ? (maxCells - 6) / 2 : 0;
        cut = true;
    }
    std::string r = "X'";
    for (std::size_t i = 0; i < shown; ++i) {
        r += kHex[bytes[i] >> 4];
        r += kHex[bytes[i] & 15];
    }
    r += cut ? "...'" : "'";
    return r;
}

} // namespace kovsql
