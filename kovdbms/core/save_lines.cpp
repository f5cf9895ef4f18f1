// SAVE lines in a command's text, and SAVE as a statement among others.
#include "core/save_lines.h"

#include "core/sql_text.h"
#include "core/text.h"

namespace kovsql {

namespace {

bool IsSaveWord(const std::string &text, std::size_t i, std::size_t end) {
    return end - i >= 4 && Upper(text.substr(i, 4)) == "SAVE" && (i + 4 == end || !IsWordChar(text[i + 4]));
}

// Whether [b, e) of the text is a SAVE line: a comment that does not end on the line makes it none.
bool SaveLineAt(const std::string &text, std::size_t b, std::size_t e) {
    bool seen = false;
    std::size_t i = b;
    while (i < e) {
        if (IsSqlSpace(text[i]) || text[i] == ';') {
            ++i;
        } else if (text.compare(i, 2, "/*") == 0) {
            const std::size_t close = text.find("*/", i + 2);
            if (close == std::string::npos || close + 2 > e) {
                return false;
            }
            i = close + 2;
        } else if (SkipSqlComment(text, i)) {
            // A -- comment runs to the end of the line.
        } else if (!seen && IsSaveWord(text, i, e)) {
            seen = true;
            i += 4;
        } else {
            return false;
        }
    }
    return seen;
}

// Past blanks and comments from i (line breaks too when lines is set); a -- comment ends at its line.
std::size_t SkipBlanksAndComments(const std::string &text, std::size_t i, bool lines) {
    while (i < text.size()) {
        const char c = text[i];
        if (c == ' ' || c == '\t' || c == '\r' || (lines && IsSqlSpace(c))) {
            ++i;
        } else if (!SkipSqlComment(text, i)) {
            break;
        }
    }
    return i;
}

// Whether [b, e) of the text is a dot command's line: its first byte past blanks is '.'.
bool IsDotLine(const std::string &text, std::size_t b, std::size_t e) {
    while (b < e && (text[b] == ' ' || text[b] == '\t')) {
        ++b;
    }
    return b < e && text[b] == '.';
}

} // namespace

bool IsSaveLine(const std::string &line) {
    return SaveLineAt(line, 0, line.size());
}

std::vector<CommandPart> SplitAtSaveLines(const std::string &text) {
    std::vector<CommandPart> parts;
    std::size_t sql = 0; // where the SQL since the last SAVE line begins
    std::size_t i = 0;
    bool lineStart = true;
    // Quoted strings and names and comments are passed over whole, so a line that begins inside one is
    // never taken for a SAVE line or a dot line.
    while (i < text.size()) {
        if (lineStart) {
            lineStart = false;
            std::size_t e = text.find('\n', i);
            if (e == std::string::npos) {
                e = text.size();
            }
            if (SaveLineAt(text, i, e)) {
                if (i > sql) {
                    parts.push_back({sql, i, false});
                }
                parts.push_back({i, e, true});
                sql = e;
                i = e;
                continue;
            }
            if (IsDotLine(text, i, e)) { // a dot line is not SQL: its quotes are left alone
                i = e;
                continue;
            }
        }
        if (text[i] == '\n') {
            ++i;
            lineStart = true;
        } else if (!SkipSqlComment(text, i) && !SkipSqlQuoted(text, i)) {
            ++i;
        }
    }
    if (sql < text.size()) {
        parts.push_back({sql, text.size(), false});
    }
    return parts;
}

bool IsSave(const std::string &text, std::size_t pos, std::size_t &next) {
    std::size_t i = SkipBlanksAndComments(text, pos, true);
    if (!IsSaveWord(text, i, text.size())) {
        return false;
    }
    i = SkipBlanksAndComments(text, i + 4, false);
    if (i < text.size() && text[i] == ';') {
        ++i;
    } else if (i < text.size() && text[i] != '\n') {
        return false;
    }
    next = i;
    return true;
}

} // namespace kovsql
