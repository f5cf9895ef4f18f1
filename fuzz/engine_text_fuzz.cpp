// The SQLite engine's text rules on arbitrary bytes: the split of a command at its SAVE lines covers
// the text in order and finds only SAVE lines; a value's quoted form reads back as the value, a
// value shown plain is the value itself, and no shown value is wider than its bound; the echo and
// the mark under an error stay within their bounds at any offset.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/echo.h"
#include "core/result_table.h"
#include "core/save_lines.h"

namespace {

std::string Same(const std::string &text) {
    return text;
}

std::size_t Bytes(const std::string &text) {
    return text.size();
}

const kovsql::Codec kBytes{Same, Same, Bytes, nullptr};

bool IsAscii(const std::string &text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

// A code page that holds ASCII alone: everything else is written in held characters first.
bool AsciiHolds(const std::string &text) {
    return IsAscii(text);
}

const kovsql::Codec kAscii{Same, Same, Bytes, AsciiHolds};

void Check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

// The value that a quoted form (with its closing quote) stands for.
std::string Unquote(const std::string &q) {
    Check(q.size() >= 2 && q.front() == '\'' && q.back() == '\'');
    std::string r;
    for (std::size_t i = 1; i + 1 < q.size(); ++i) {
        if (q[i] == '\'') {
            Check(q[i + 1] == '\'');
            r += '\'';
            ++i;
        } else if (q[i] == '\\') {
            const char e = q[++i];
            if (e == 't') {
                r += '\t';
            } else if (e == 'n') {
                r += '\n';
            } else if (e == 'r') {
                r += '\r';
            } else if (e == '\\') {
                r += '\\';
            } else {
                Check(e == 'x' && i + 2 < q.size());
                r += static_cast<char>(std::strtol(q.substr(i + 1, 2).c_str(), nullptr, 16));
                i += 2;
            }
        } else {
            r += q[i];
        }
    }
    return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);

    std::size_t at = 0;
    for (const kovsql::CommandPart &part : kovsql::SplitAtSaveLines(text)) {
        Check(part.begin >= at && part.begin <= part.end && part.end <= text.size());
        // Between parts only line breaks are left out.
        for (std::size_t i = at; i < part.begin; ++i) {
            Check(text[i] == '\n');
        }
        if (part.save) {
            Check(kovsql::IsSaveLine(text.substr(part.begin, part.end - part.begin)));
        }
        at = part.end;
    }
    for (std::size_t i = at; i < text.size(); ++i) {
        Check(text[i] == '\n');
    }

    const std::string shown = kovsql::ShownText(text.data(), text.size(), kovsql::kValueCells, kBytes,
                                                kovsql::CharSpelling::SqliteChar);
    Check(shown.size() <= kovsql::kValueCells);
    const std::string quoted = kovsql::QuotedText(text);
    if (kovsql::NeedsQuotes(text.data(), text.size())) {
        Check(quoted.size() > kovsql::kValueCells || shown == quoted);
    } else {
        Check(text.size() > kovsql::kValueCells || shown == text);
    }
    Check(Unquote(quoted) == text);

    std::vector<std::string> lines;
    kovsql::Session s;
    s.panes.codec = kBytes;
    s.panes.out = [&lines](const std::string &line) { lines.push_back(line); };
    kovsql::Echo(s, text);
    Check(!lines.empty() && lines.size() <= kovsql::kEchoLines + 1);
    std::size_t cells = 0;
    for (const std::string &line : lines) {
        cells += line.size();
    }
    Check(cells <= kovsql::kEchoCells + 2 * kovsql::kEchoLines + 200);
    const int offset = size >= 2 ? (data[0] << 8 | data[1]) % static_cast<int>(size + 2) - 1 : -1;
    for (const bool afterEcho : {true, false}) {
        lines.clear();
        kovsql::Caret(s, text, offset, afterEcho);
        Check(lines.size() <= 2);
        for (const std::string &line : lines) {
            Check(line.size() <= kovsql::kCaretCells + 32);
        }
    }

    // Where the code page holds ASCII alone, every line is ASCII, and the cuts still hold.
    const std::string held = kovsql::ShownText(text.data(), text.size(), kovsql::kValueCells, kAscii,
                                               kovsql::CharSpelling::SqliteChar);
    Check(IsAscii(held) && held.size() <= kovsql::kSqlFormTimes * kovsql::kValueCells);
    s.panes.codec = kAscii;
    lines.clear();
    kovsql::Echo(s, text);
    for (const bool afterEcho : {true, false}) {
        kovsql::Caret(s, text, offset, afterEcho);
    }
    for (const std::string &line : lines) {
        Check(IsAscii(line));
    }
    return 0;
}
