// The echo of a statement and the mark under its error, as the output pane shows them.
#include "core/echo.h"

#include "core/sql_text.h"

#include <algorithm>

namespace kovsql {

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
        const std::size_t cells = n < kEchoLines ? s.panes.codec.cells(line) : 0;
        if (n == kEchoLines || cells > room) {
            if (show) {
                if (n < kEchoLines) {
                    Out(s, (n == 0 ? "> " : "  ") + CutToCells(line, room, s.panes.codec));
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

// The end of the '...' string that begins at i (past its closing quote, a doubled quote inside it),
// with its text; npos when it is not closed.
std::size_t StringEnd(const std::string &sql, std::size_t i, std::string &content) {
    for (std::size_t j = i + 1; j < sql.size(); ++j) {
        if (sql[j] != '\'') {
            content += sql[j];
        } else if (j + 1 < sql.size() && sql[j + 1] == '\'') {
            content += '\'';
            ++j;
        } else {
            return j + 1;
        }
    }
    return std::string::npos;
}

} // namespace

std::string ShownStatement(const std::string &utf8, const Codec &codec, CharSpelling spelling,
                           std::vector<std::size_t> *offsets) {
    std::string shown;
    if (offsets != nullptr) {
        offsets->assign(utf8.size() + 1, 0);
    }
    auto keep = [&](std::size_t b, std::size_t e, const std::string &text) {
        for (std::size_t k = b; offsets != nullptr && k < e; ++k) {
            (*offsets)[k] = shown.size();
        }
        shown += text;
    };
    std::size_t i = 0;
    while (i < utf8.size()) {
        std::size_t j = i;
        std::string content;
        const std::size_t end = utf8[i] == '\'' ? StringEnd(utf8, i, content) : std::string::npos;
        if (end != std::string::npos && !Holds(codec, content)) {
            keep(i, end, "(" + SqlCharsForm(content, codec, spelling) + ")");
            i = end;
            continue;
        }
        if (end != std::string::npos) {
            j = end;
        } else if (!SkipSqlComment(utf8, j) && !SkipSqlQuoted(utf8, j)) {
            unsigned cp = 0;
            const std::size_t n = Utf8Char(utf8, i, cp);
            j = i + (n == 0 ? 1 : n);
        }
        // Names, comments, words: each character on its own, as in every line.
        for (std::size_t k = i; k < j;) {
            unsigned cp = 0;
            std::size_t n = Utf8Char(utf8, k, cp);
            n = n == 0 ? 1 : std::min(n, j - k);
            keep(k, k + n, HeldLine(utf8.substr(k, n), codec));
            k += n;
        }
        i = j;
    }
    if (offsets != nullptr) {
        offsets->back() = shown.size();
    }
    return shown;
}

void Echo(Session &s, const std::string &utf8Statement) {
    if (Holds(s.panes.codec, utf8Statement)) {
        WalkEcho(s, utf8Statement, true);
    } else {
        WalkEcho(s, ShownStatement(utf8Statement, s.panes.codec, SpellingOf(s)), true);
    }
}

void Caret(Session &s, const std::string &statement, int offset, bool afterEcho) {
    if (offset < 0 || static_cast<std::size_t>(offset) > statement.size()) {
        return;
    }
    std::string text = statement;
    auto at = static_cast<std::size_t>(offset);
    if (!Holds(s.panes.codec, statement)) {
        std::vector<std::size_t> offsets;
        text = ShownStatement(statement, s.panes.codec, SpellingOf(s), &offsets);
        at = offsets[at];
    }
    const std::size_t begin = at == 0 ? 0 : text.rfind('\n', at - 1) + 1; // npos + 1 is 0
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) {
        end = text.size();
    }
    const std::string line = EchoLine(text, begin, end);
    const std::string before = line.substr(0, std::min(at - begin, line.size()));
    const std::size_t column = s.panes.codec.cells(before);
    if (afterEcho && end == text.size() && column <= kCaretCells && WalkEcho(s, text, false)) {
        Out(s, std::string(2 + column, ' ') + "^");
        return;
    }
    const auto number = std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(begin), '\n') + 1;
    const std::string label = "line " + std::to_string(number) + ": ";
    const std::string head =
        column > kCaretCells / 2 ? "..." + TailCells(before, kCaretCells / 2 - 3, s.panes.codec) : before;
    const std::size_t headCells = s.panes.codec.cells(head);
    // More bytes than cells are shown: a character cut here is cut off again by CutToCells.
    std::string rest = line.substr(before.size(), kCaretCells * 4);
    if (before.size() + rest.size() < line.size()) {
        rest += "...";
    }
    Out(s, label + head + CutToCells(rest, kCaretCells - headCells, s.panes.codec));
    Out(s, std::string(label.size() + headCells, ' ') + "^");
}

} // namespace kovsql
