// CSV fields written and read.
#include "core/csv_text.h"

#include "core/text.h"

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
    unsigned cp = 0;
    for (std::size_t i = 0, n = 0; i < s.size(); i += n) {
        n = Utf8Char(s, i, cp);
        if (n == 0) {
            return false;
        }
    }
    return true;
}

std::string WithoutBom(const std::string &bytes) {
    return bytes.rfind("\xEF\xBB\xBF", 0) == 0 ? bytes.substr(3) : bytes;
}

} // namespace kovsql
