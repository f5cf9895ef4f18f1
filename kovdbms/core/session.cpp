// What every room of the engine writes through: the panes of the session.
#include "core/session.h"

#include "core/stop_text.h"

namespace kovsql {

// Converts each UTF-8 line to the console's code page and hands it to a pane's sink, or drops it
// when that pane has none. Text with line breaks is cut up first and takes the same path line by
// line. Questions about the session fall back to a default when no connection or progress is set.
void Out(Session &s, const std::string &utf8) {
    if (s.panes.out) {
        s.panes.out(ConsoleText(utf8, s.panes.codec));
    }
}

void OutLines(Session &s, const std::string &utf8) {
    std::size_t b = 0;
    // The test is <= so that empty text still gives one empty line, and "a\n" gives "a" and then
    // an empty line.
    while (b <= utf8.size()) {
        std::size_t e = utf8.find('\n', b);
        if (e == std::string::npos) {
            e = utf8.size();
        }
        std::size_t end = e;
        if (end > b && utf8[end - 1] == '\r') {
            --end;
        }
        Out(s, utf8.substr(b, end - b));
        b = e + 1;
    }
}

void Side(Session &s, const std::string &utf8) {
    if (s.panes.side) {
        s.panes.side(ConsoleText(utf8, s.panes.codec));
    }
}

CharSpelling SpellingOf(const Session &s) {
    return s.connection != nullptr ? s.connection->spelling : CharSpelling::SqliteChar;
}

std::string StatementsText(int n) {
    return Plural(n, "statement's changes", "statements' changes");
}

bool StopRequested(const Session &s) {
    return s.command.progress != nullptr && s.command.progress->stop.load();
}

std::string OutOfMemoryText(const Session &s, const std::string &what) {
    std::string text = "Not enough memory for " + what;
    const long long used = s.memoryInUse != nullptr ? s.memoryInUse() : 0;
    if (used > 0) {
        text += " (" + Thousands(used / (1024 * 1024)) + " MB of the process's address space in use)";
    }
    return text + ".";
}

} // namespace kovsql
