// CSV fields written and read.
#include "core/csv_text.h"

namespace kovsql {

void AppendCsvField(std::string &out, const char *data, std::size_t size, char sep) {
    bool quote =
        size > 0 && (data[0] == ' ' || data[0] == '\t' || data[size - 1] == ' ' || data[size - 1] == '\t');
    for (std::size_t i = 0; i < size && !quote; ++i) {
        quote = data[i] == sep || data[i] == '"' || data[i] == '\n' || data[i] == '\r';
    }
    if (!quote) {
        out.append(data, size);
        return;
    }
    out += '"';
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == '"') {
            out += '"';
        }
        out += data[i];
    }
    out += '"';
}

bool ParseCsv(
    const std::string &text, char sep,
    const std::function<void(std::string &field, bool recordEnds, long line, std::size_t begin)> &onField,
    long &errorLine, std::string &why) {
    const std::size_t n = text.size();
    std::size_t i = 0;
    long line = 1;
    while (i < n) {
        const long recordLine = line;
        const std::size_t begin = i;
        bool ends = false;
        while (!ends) {
            std::string field;
            if (i < n && text[i] == '"') {
                const long fieldLine = line;
                ++i;
                bool closed = false;
                while (i < n) {
                    if (text[i] == '"') {
                        if (i + 1 < n && text[i + 1] == '"') {
                            field += '"';
                            i += 2;
                            continue;
                        }
                        ++i;
                        closed = true;
                        break;
                    }
                    if (text[i] == '\n') {
                        ++line;
                    }
                    field += text[i++];
                }
                if (!closed) {
                    errorLine = fieldLine;
                    why = "a quoted field is not closed";
                    return false;
                }
                if (i < n && text[i] == '\r' && (i + 1 == n || text[i + 1] == '\n')) {
                    ++i;
                }
                if (i < n && text[i] != sep && text[i] != '\n') {
                    errorLine = line;
                    why = "text follows the closing quote of a field";
                    return false;
                }
            } else {
                while (i < n && text[i] != sep && text[i] != '\n') {
                    field += text[i++];
                }
                if (!field.empty() && field.back() == '\r' && i < n && text[i] == '\n') {
                    field.pop_back();
                }
            }
            if (i >= n) {
                ends = true;
            } else if (text[i] == '\n') {
                ends = true;
                ++i;
                ++line;
            } else {
                ++i; // the separator
                ends = false;
                if (i >= n) {
                    // A separator at the very end: one more empty field.
                    onField(field, false, recordLine, begin);
                    field.clear();
                    onField(field, true, recordLine, begin);
                    return true;
                }
            }
            onField(field, ends, recordLine, begin);
        }
    }
    return true;
}

bool IsUtf8(const std::string &s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t more;
        unsigned cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
            cp = c & 0x1Fu;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            cp = c & 0x0Fu;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            cp = c & 0x07u;
        } else {
            return false;
        }
        if (i + more >= s.size()) {
            return false;
        }
        for (std::size_t k = 1; k <= more; ++k) {
            const auto t = static_cast<unsigned char>(s[i + k]);
            if ((t & 0xC0) != 0x80) {
                return false;
            }
            cp = (cp << 6) | (t & 0x3Fu);
        }
        if ((more == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
            (more == 3 && (cp < 0x10000 || cp > 0x10FFFF))) {
            return false;
        }
        i += more + 1;
    }
    return true;
}

std::string WithoutBom(const std::string &bytes) {
    return bytes.rfind("\xEF\xBB\xBF", 0) == 0 ? bytes.substr(3) : bytes;
}

} // namespace kovsql
