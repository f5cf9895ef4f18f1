// A command's way through the engine: SAVE lines, dot commands and SQL statements run in order, and
// the status lines of the side pane.
#include "core/command.h"

#include "core/backend.h"
#include "core/dot_commands.h"
#include "core/echo.h"
#include "core/files.h"
#include "core/save_lines.h"
#include "core/sql_text.h"
#include "core/transaction.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <new>

namespace kovsql {

namespace {

using Clock = std::chrono::steady_clock;

// Three short lines for the narrow side pane: what ran and what it showed; what it changed and the
// time; whether changes are unsaved.
void WriteStatusLines(Session &s, const Tally &t, bool ok, double ms) {
    const std::string done = ok ? std::to_string(t.ran) + " ran, " + Plural(t.shown, "row", "rows") + " shown"
                                : "#" + std::to_string(t.ran + 1) +
                                      (StopRequested(s) ? " stopped, " : " failed, ") +
                                      std::to_string(t.ran) + " ran";
    char time[32];
    std::snprintf(time, sizeof time, "%.0f ms", ms);
    Side(s, done);
    Side(s, std::to_string(t.changed) + " changed, " + time);
    const Backend *b = s.connection != nullptr ? s.connection->backend : nullptr;
    const std::string gone = b != nullptr && b->goneText != nullptr ? b->goneText(s) : std::string();
    Side(s, !gone.empty() ? gone : HasUnsavedChanges(s) ? "unsaved changes" : "saved");
}

void Starts(Session &s, const std::string &utf8) {
    if (s.command.starts) {
        s.command.starts(utf8, false, s.tx.unsaved);
    }
}

// After a stop, once the command's end has undone what it changed (and said so): what is unsaved.
void SayWhatStays(Session &s) {
    Out(s, "Stopped by the user: " + (s.tx.unsaved > 0
                                          ? StatementsText(s.tx.unsaved) + " are unsaved (SAVE keeps them)."
                                          : std::string("no change is unsaved.")));
}

// A SAVE line, or SAVE among the statements.
bool RunSave(Session &s, const Tally &tally) {
    s.command.statement = tally.ran + 1;
    Echo(s, "SAVE");
    Starts(s, "SAVE");
    return SaveChanges(s);
}

// How a command that ran out of memory names what it was doing: the first words of the statement
// or dot line that begins at pos.
std::string StatementStart(Session &s, const std::string &text, std::size_t pos) {
    constexpr std::size_t kShownCells = 60;
    std::size_t end = text.find('\n', pos);
    end = std::min(end == std::string::npos ? text.size() : end, pos + kShownCells * 4);
    return CutToCells(OneLine(TrimSql(text.substr(pos, end - pos))), kShownCells, s.panes.codec);
}

// Runs the SAVE, dot line or statement that begins at pos, and moves pos past it; ran is false when
// only comments were left.
bool RunOne(Session &s, const std::string &text, std::size_t &pos, Tally &tally, bool &ran) {
    std::size_t next = 0;
    if (text[pos] == '.') {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string line = TrimSql(text.substr(pos, end - pos));
        Echo(s, line);
        pos = end;
        return RunDotCommand(s, line, tally);
    }
    if (IsSave(text, pos, next)) {
        pos = next;
        return RunSave(s, tally);
    }
    std::size_t used = 0;
    const Clock::time_point began = Clock::now();
    const bool ok = RunStatement(s, text, pos, used, ran, tally);
    pos += used;
    if (ran && s.display.timer) {
        char time[48];
        std::snprintf(time, sizeof time, "(%.3f ms)",
                      std::chrono::duration<double, std::milli>(Clock::now() - began).count());
        Out(s, time);
    }
    return ok;
}

// The SQL and dot lines of a command between its SAVE lines; acted is set once anything ran or failed.
bool RunSql(Session &s, const std::string &text, Tally &tally, bool &acted) {
    bool ok = true;
    std::size_t pos = 0;
    while (ok) {
        while (pos < text.size() && (IsSqlSpace(text[pos]) || text[pos] == ';')) {
            ++pos;
        }
        if (pos >= text.size()) {
            break;
        }
        if (StopRequested(s)) {
            ok = false;
            break;
        }
        s.command.statement = tally.ran + 1;
        const std::size_t at = pos;
        bool ran = true;
        try {
            ok = RunOne(s, text, pos, tally, ran);
        } catch (const std::bad_alloc &) {
            // What it held is freed by now; the command's end undoes what the command changed.
            Out(s, OutOfMemoryText(s, "statement " + std::to_string(s.command.statement) + " (" +
                                          StatementStart(s, text, at) + ")"));
            ok = false;
        }
        if (!ran) {
            continue;
        }
        acted = true;
        if (ok) {
            ++tally.ran;
        }
    }
    return ok;
}

} // namespace

bool ExecCommand(Session &s, const std::string &command) {
    const Clock::time_point start = Clock::now();
    Tally tally;
    std::string utf8;
    if (!ToUtf8Exact(s.panes.codec, command, utf8)) {
        Out(s, "Error: the command holds bytes that are no characters of the console's code page, so it "
               "cannot be read as typed. Nothing ran.");
        WriteStatusLines(s, tally, false,
                         std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        return false;
    }
    BeginCommand(s, tally);
    bool ok = false;
    try {
        ok = RunScript(s, utf8, tally);
    } catch (const std::bad_alloc &) {
        // Out of memory outside any one statement: undone all the same.
        Out(s, OutOfMemoryText(s, "this command"));
    }
    EndCommand(s, ok);
    if (!ok && StopRequested(s)) {
        SayWhatStays(s);
    }
    WriteStatusLines(s, tally, ok, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    return ok;
}

bool RunScript(Session &s, const std::string &text, Tally &tally) {
    bool ok = true;
    bool acted = false;
    for (const CommandPart &part : SplitAtSaveLines(text)) {
        if (!ok) {
            break;
        }
        if (StopRequested(s)) {
            ok = false;
            break;
        }
        if (part.save) {
            ok = RunSave(s, tally);
            acted = true;
            if (ok) {
                ++tally.ran;
            }
        } else {
            ok = RunSql(s, text.substr(part.begin, part.end - part.begin), tally, acted);
        }
    }
    if (ok && !acted) {
        const std::string typed = TrimSql(text);
        if (!typed.empty()) {
            Echo(s, typed);
            Out(s, typed.find_first_not_of("; \t\r\n\f\v") != std::string::npos
                       ? "Nothing to run: only comments."
                       : "Nothing to run.");
        }
    }
    return ok;
}

void WriteStartLines(Session &s) {
    if (s.connection != nullptr) {
        s.connection->backend->writeStartLines(s);
        RemoveStrayFiles(s, s.connection->file);
    }
}

void InterruptStatement(Session &s) {
    const std::lock_guard<std::mutex> hold(s.connectionLock);
    if (s.connection != nullptr && s.connection->backend->interrupt != nullptr) {
        s.connection->backend->interrupt(*s.connection);
    }
}

std::string CannotOpenText(const std::string &name, const OpenFailure &failure) {
    std::string text =
        "Cannot open the database " + name + ": " + failure.why + ". The file was not changed.";
    if (!failure.salvage.empty()) {
        text +=
            " To salvage what can be read of it, start KovAPI with another database (a new one will do) and "
            "run: " +
            failure.salvage + " salvaged.db";
    }
    return text;
}

void SetConnection(Session &s, Connection *connection) {
    {
        const std::lock_guard<std::mutex> hold(s.connectionLock);
        s.connection = connection;
    }
    s.tx = Transaction();
}

bool CloseDatabase(Session &s) {
    if (s.connection == nullptr) {
        return true;
    }
    const Backend &b = *s.connection->backend;
    if (b.inTransaction(s)) {
        const int n = s.tx.unsaved;
        b.rollback(s, true);
        if (n > 0) {
            Out(s, "Stopped: " + StatementsText(n) + " not saved and discarded.");
        }
    }
    s.tx = Transaction();
    std::string error;
    {
        // A stop from another thread waits while the connection closes; nothing is written meanwhile.
        const std::lock_guard<std::mutex> hold(s.connectionLock);
        if (b.close(s.connection, error)) {
            s.connection = nullptr;
            return true;
        }
    }
    Out(s, "Error: the database cannot be closed: " + error);
    return false;
}

} // namespace kovsql
