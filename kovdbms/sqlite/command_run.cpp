// A command's way through the engine: SAVE lines, dot commands and SQL statements in order, the echo,
// and the status lines of the side pane.
#include "engine_core.h"

#include <algorithm>
#include <cstdio>

namespace kovsql {

namespace {

using Clock = std::chrono::steady_clock;

// Three short lines for the narrow side pane: what ran and what it showed; what it changed and the
// time; whether changes are unsaved.
std::vector<std::string> StatusLines(const Session &s, const Tally &t, bool ok, double ms) {
    std::string done = ok ? std::to_string(t.ran) + " ran, " + Plural(t.shown, "row", "rows") + " shown"
                          : "#" + std::to_string(t.ran + 1) + " failed, " + std::to_string(t.ran) + " ran";
    char time[32];
    std::snprintf(time, sizeof time, "%.0f ms", ms);
    return {done, std::to_string(t.changed) + " changed, " + time,
            HasUnsavedChanges(s) ? "unsaved changes" : "saved"};
}

} // namespace

const char *const kStartHint =
    "End each SQL statement with ';'. SAVE makes the changes durable; .help lists the commands.";

void InterruptStatement(Session &s) {
    if (s.backend != nullptr) {
        s.backend->interrupt(s);
    }
}

void Out(Session &s, const std::string &utf8) {
    if (s.out) {
        s.out(s.codec.fromUtf8(utf8));
    }
}

void Echo(Session &s, const std::string &utf8Statement) {
    Out(s, "> " + CutToCells(OneLine(utf8Statement), kEchoCells, s.codec));
}

std::string StatementsText(int n) {
    return Plural(n, "statement's changes", "statements' changes");
}

// "SAVE" or "save;" at pos, alone up to the end of its line; next is where the text goes on.
bool IsSave(const std::string &text, std::size_t pos, std::size_t &next) {
    if (text.size() - pos < 4 || Upper(text.substr(pos, 4)) != "SAVE") {
        return false;
    }
    std::size_t i = pos + 4;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r')) {
        ++i;
    }
    if (i < text.size() && text[i] == ';') {
        ++i;
    } else if (i < text.size() && text[i] != '\n') {
        return false;
    }
    next = i;
    return true;
}

bool RunCommand(Session &s, const std::string &command) {
    const Clock::time_point start = Clock::now();
    const std::string text = s.codec.toUtf8(command);
    Tally tally;
    bool ok = true;
    std::size_t pos = 0;
    while (ok) {
        while (pos < text.size() && (IsSqlSpace(text[pos]) || text[pos] == ';')) {
            ++pos;
        }
        if (pos >= text.size()) {
            break;
        }
        std::size_t next = 0;
        if (text[pos] == '.') {
            std::size_t end = text.find('\n', pos);
            if (end == std::string::npos) {
                end = text.size();
            }
            const std::string line = TrimSql(text.substr(pos, end - pos));
            Echo(s, line);
            ok = RunDot(s, line);
            pos = end;
        } else if (IsSave(text, pos, next)) {
            Echo(s, "SAVE");
            ok = s.backend->save(s);
            pos = next;
        } else {
            std::size_t used = 0;
            bool ran = true;
            ok = s.backend->runStatement(s, text, pos, used, ran, tally);
            pos += std::max<std::size_t>(used, 1);
            if (!ran) {
                continue;
            }
        }
        if (ok) {
            ++tally.ran;
        }
    }
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (s.side) {
        for (const std::string &line : StatusLines(s, tally, ok, ms)) {
            s.side(line);
        }
    }
    return ok;
}

bool HasUnsavedChanges(const Session &s) {
    return s.backend != nullptr && s.backend->hasUnsaved(s);
}

void WriteStartLines(Session &s) {
    if (s.backend != nullptr) {
        s.backend->writeStartLines(s);
    }
}

bool CloseDatabase(Session &s) {
    if (s.backend == nullptr) {
        return true;
    }
    if (!s.backend->close(s)) {
        return false;
    }
    s.backend = nullptr;
    return true;
}

} // namespace kovsql
