// The text of a command as the engine reads and shows it: lines to the output pane, the echo of a
// statement and the mark under an error, SAVE lines found before any back end sees the SQL.
#include "engine_core.h"

#include <algorithm>

namespace kovsql {

void Out(Session &s, const std::string &utf8) {
    if (s.out) {
        s.out(s.codec.fromUtf8(utf8));
    }
}

namespace {

// The statement's line [b, e) as the echo shows it: without a carriage return at its end, a tab or
// other blank control as one blank, so that byte offsets stay.
std::string EchoLine(const std::string &text, std::size_t b, std::size_t e) {
    if (e > b && text[e - 1] == '\r') {
        --e;
    }
    return OneLine(text.substr(b, e - b));
}

// The echo's lines, written when show is set; true when the statement fits it whole.
bool WalkEcho(Session &s, const std::string &text, bool show) {
    std::size_t room = kEchoCells;
    std::size_t b = 0;
    for (std::size_t n = 0;; ++n) {
        std::size_t e = text.find('\n', b);
        const bool last = e == std::string::npos;
        if (last) {
            e = text.size();
        }
        const std::string line = n < kEchoLines ? EchoLine(text, b, e) : std::string();
        const std::size_t cells = n < kEchoLines ? s.codec.cells(line) : 0;
        if (n == kEchoLines || cells > room) {
            if (show) {
                if (n < kEchoLines) {
                    Out(s, (n == 0 ? "> " : "  ") + CutToCells(line, room, s.codec));
                }
                const auto lines = std::count(text.begin(), text.end(), '\n') + 1;
                Out(s, "  (the echo stops here: it shows " + std::to_string(kEchoLines) + " lines and " +
                           std::to_string(kEchoCells) + " cells of a statement at most; this one has " +
                           Plural(lines, "line", "lines") + ")");
            }
            return false;
        }
        room -= cells;
        if (show) {
            Out(s, (n == 0 ? "> " : "  ") + line);
        }
        if (last) {
            return true;
        }
        b = e + 1;
    }
}

// The end of a text within maxCells cells, cut at a character.
std::string TailCells(const std::string &utf8, std::size_t maxCells, const Codec &codec) {
    std::size_t b = utf8.size() > maxCells * 4 ? utf8.size() - maxCells * 4 : 0;
    while (b < utf8.size() &&
           ((static_cast<unsigned char>(utf8[b]) & 0xC0) == 0x80 || codec.cells(utf8.substr(b)) > maxCells)) {
        ++b;
    }
    return utf8.substr(b);
}

} // namespace

void Echo(Session &s, const std::string &utf8Statement) {
    WalkEcho(s, utf8Statement, true);
}

void Caret(Session &s, const std::string &text, int offset, bool afterEcho) {
    if (offset < 0 || static_cast<std::size_t>(offset) > text.size()) {
        return;
    }
    const auto at = static_cast<std::size_t>(offset);
    const std::size_t begin = at == 0 ? 0 : text.rfind('\n', at - 1) + 1; // npos + 1 is 0
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) {
        end = text.size();
    }
    const std::string line = EchoLine(text, begin, end);
    const std::string before = line.substr(0, std::min(at - begin, line.size()));
    const std::size_t column = s.codec.cells(before);
    if (afterEcho && end == text.size() && column <= kCaretCells && WalkEcho(s, text, false)) {
        Out(s, std::string(2 + column, ' ') + "^");
        return;
    }
    const auto number = std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(begin), '\n') + 1;
    const std::string label = "line " + std::to_string(number) + ": ";
    const std::string head =
        column > kCaretCells / 2 ? "..." + TailCells(before, kCaretCells / 2 - 3, s.codec) : before;
    const std::size_t headCells = s.codec.cells(head);
    // More bytes than cells are shown: a character cut here is cut off again by CutToCells.
    std::string rest = line.substr(before.size(), kCaretCells * 4);
    if (before.size() + rest.size() < line.size()) {
        rest += "...";
    }
    Out(s, label + head + CutToCells(rest, kCaretCells - headCells, s.codec));
    Out(s, std::string(label.size() + headCells, ' ') + "^");
}

std::string StatementsText(int n) {
    return Plural(n, "statement's changes", "statements' changes");
}

namespace {

bool IsSaveWord(const std::string &text, std::size_t i, std::size_t end) {
    return end - i >= 4 && Upper(text.substr(i, 4)) == "SAVE" && (i + 4 == end || !IsWordChar(text[i + 4]));
}

// Whether [b, e) of the text is a SAVE line.
bool SaveLineAt(const std::string &text, std::size_t b, std::size_t e) {
    bool seen = false;
    std::size_t i = b;
    while (i < e) {
        const char c = text[i];
        if (IsSqlSpace(c) || c == ';') {
            ++i;
        } else if (c == '-' && i + 1 < e && text[i + 1] == '-') {
            break;
        } else if (c == '/' && i + 1 < e && text[i + 1] == '*') {
            const std::size_t close = text.find("*/", i + 2);
            if (close == std::string::npos || close + 2 > e) {
                return false;
            }
            i = close + 2;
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
        } else if (c == '-' && i + 1 < text.size() && text[i + 1] == '-') {
            const std::size_t nl = text.find('\n', i);
            i = nl == std::string::npos ? text.size() : nl;
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            const std::size_t close = text.find("*/", i + 2);
            i = close == std::string::npos ? text.size() : close + 2;
        } else {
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
    std::size_t sql = 0;  // where the SQL since the last SAVE line begins
    char quote = 0;       // the closing quote of a string or name that goes on, or 0
    bool comment = false; // inside a /* comment */
    std::size_t b = 0;
    while (b < text.size()) {
        std::size_t e = text.find('\n', b);
        if (e == std::string::npos) {
            e = text.size();
        }
        if (quote == 0 && !comment && SaveLineAt(text, b, e)) {
            if (b > sql) {
                parts.push_back({sql, b, false});
            }
            parts.push_back({b, e, true});
            sql = e;
        } else if (quote != 0 || comment || !IsDotLine(text, b, e)) {
            // A dot line is not SQL: its quotes are left alone.
            for (std::size_t i = b; i < e; ++i) {
                const char c = text[i];
                const char next = i + 1 < e ? text[i + 1] : '\0';
                if (comment) {
                    if (c == '*' && next == '/') {
                        comment = false;
                        ++i;
                    }
                } else if (quote != 0) {
                    if (c == quote) {
                        quote = 0;
                    }
                } else if (c == '-' && next == '-') {
                    break;
                } else if (c == '/' && next == '*') {
                    comment = true;
                    ++i;
                } else if (c == '\'' || c == '"' || c == '`') {
                    quote = c;
                } else if (c == '[') {
                    quote = ']';
                }
            }
        }
        b = e + 1;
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
