// A command's way through the engine: SAVE lines, dot commands and SQL statements run in order, and
// the status lines of the side pane.
#include "engine_core.h"

#include <algorithm>
#include <cstdio>

namespace kovsql {

namespace {

using Clock = std::chrono::steady_clock;

// Three short lines for the narrow side pane: what ran and what it showed; what it changed and the
// time; whether changes are unsaved.
std::vector<std::string> StatusLines(const Session &s, const Tally &t, bool ok, double ms) {
    // t.ran counts successes, so the one that failed or was stopped is number ran + 1: after two
    // good statements a failure reads "#3 failed, 2 ran".
    std::string done = ok ? std::to_string(t.ran) + " ran, " + Plural(t.shown, "row", "rows") + " shown"
                          : "#" + std::to_string(t.ran + 1) +
                                (StopRequested(s) ? " stopped, " : " failed, ") + std::to_string(t.ran) +
                                " ran";
    char time[32];
    std::snprintf(time, sizeof time, "%.0f ms", ms);
    return {done, std::to_string(t.changed) + " changed, " + time,
            HasUnsavedChanges(s) ? "unsaved changes" : "saved"};
}

// Reports a dot command or SAVE before it runs, with the number of unsaved statements as it stands
// at that moment.
void Starts(Session &s, const std::string &utf8) {
    if (s.statementStarts) {
        s.statementStarts(utf8, false, s.unsavedStatements);
    }
}

// After a stop, once the command's end has undone what it changed (and said so): what is unsaved.
void SayWhatStays(Session &s) {
    Out(s, "Stopped by the user: " + (s.unsavedStatements > 0 ? StatementsText(s.unsavedStatements) +
                                                                    " are unsaved (SAVE keeps them)."
                                                              : std::string("no change is unsaved.")));
}

} // namespace

const char *const kStartHint =
    "End each SQL statement with ';'. SAVE makes the changes durable; .help lists the commands.";

// Does nothing while no database is open.
void InterruptStatement(Session &s) {
    if (s.backend != nullptr) {
        s.backend->interrupt(s);
    }
}

// With commandSavepointAfter 2 and commandStatement 4 the line reads "Nothing of this command
// after statement 2 was kept: statement 4 failed."; with 0 it speaks of the whole command.
void SayCommandUndone(Session &s) {
    Out(s, (s.commandSavepointAfter == 0 ? std::string("Nothing of this command was kept")
                                         : "Nothing of this command after statement " +
                                               std::to_string(s.commandSavepointAfter) + " was kept") +
               ": statement " + std::to_string(s.commandStatement) + " failed.");
}

// -1 means that the command has no savepoint. The current statement's number is kept, so that
// SayCommandUndone claims nothing about the statements up to it.
void EndCommandSavepointHere(Session &s) {
    s.commandSavepoint = -1;
    s.commandSavepointAfter = s.commandStatement;
}

// Searches from the newest, as names may repeat and SQL means the latest: among a, b, A the name
// "a" gives index 2. Letter case is ignored, and -1 means not found.
int FindSavepoint(const Session &s, const std::string &name) {
    for (std::size_t i = s.savepoints.size(); i > 0; --i) {
        if (Upper(s.savepoints[i - 1].name) == Upper(name)) {
            return static_cast<int>(i - 1);
        }
    }
    return -1;
}

// Brings the list and the unsaved count in line after a savepoint was released or rolled back to.
// A negative index, FindSavepoint's answer for an unknown name, changes nothing.
void SavepointEnded(Session &s, int at, bool rolledBack) {
    if (at < 0) {
        return;
    }
    const auto index = static_cast<std::size_t>(at);
    // Ending a savepoint at or below the command's own one ends that too. With commandSavepoint at
    // -1 the test cannot hold, as at is 0 or more here.
    if (at <= s.commandSavepoint) {
        EndCommandSavepointHere(s);
    }
    if (rolledBack) {
        // Worked out before the count is overwritten: with 5 unsaved now and 2 before the
        // savepoint, 3 are reported as undone.
        const int undone = s.unsavedStatements - s.savepoints[index].unsavedBefore;
        s.unsavedStatements = s.savepoints[index].unsavedBefore;
        // The savepoint itself stays, as SQL lets one roll back to it again; those after it go. A
        // release, below, drops it as well and leaves the unsaved count, because the changes are
        // kept.
        s.savepoints.resize(index + 1);
        Out(s, "Rolled back to " + s.savepoints[index].name + ": " + StatementsText(undone) + " undone.");
    } else {
        s.savepoints.resize(index);
    }
}

namespace {

// The SQL and dot lines of a command between its SAVE lines; acted is set once anything ran or failed.
bool RunSql(Session &s, const std::string &text, Tally &tally, bool &acted) {
    bool ok = true;
    std::size_t pos = 0;
    while (ok) {
        // Passing stray semicolons here keeps empty statements from being counted or echoed.
        while (pos < text.size() && (IsSqlSpace(text[pos]) || text[pos] == ';')) {
            ++pos;
        }
        if (pos >= text.size()) {
            break;
        }
        // A stop that comes between two statements ends the command before the next one starts.
        if (StopRequested(s)) {
            ok = false;
            break;
        }
        std::size_t next = 0;
        s.commandStatement = tally.ran + 1;
        if (text[pos] == '.') {
            // A dot command reaches to the end of its line, so a semicolon in it does not end it.
            std::size_t end = text.find('\n', pos);
            if (end == std::string::npos) {
                end = text.size();
            }
            const std::string line = TrimSql(text.substr(pos, end - pos));
            Echo(s, line);
            Starts(s, line);
            ok = RunDot(s, line);
            pos = end;
        } else if (IsSave(text, pos, next)) {
            // A SAVE that shares its line with other SQL arrives here, since SplitAtSaveLines
            // takes out just the lines that hold nothing else.
            Echo(s, "SAVE");
            Starts(s, "SAVE");
            ok = s.backend->save(s);
            pos = next;
        } else {
            std::size_t used = 0;
            bool ran = true;
            const Clock::time_point began = Clock::now();
            ok = s.backend->runStatement(s, text, pos, used, ran, tally);
            // Moves on by at least one byte, so a statement that reports nothing used cannot keep
            // the loop in place.
            pos += std::max<std::size_t>(used, 1);
            // Nothing was run, so it gets no time, no count and no acted; that is how a text of
            // comments reaches RunText's "Nothing to run".
            if (!ran) {
                continue;
            }
            if (s.timer) {
                char time[48];
                std::snprintf(time, sizeof time, "(%.3f ms)",
                              std::chrono::duration<double, std::milli>(Clock::now() - began).count());
                Out(s, time);
            }
        }
        acted = true;
        if (ok) {
            ++tally.ran;
        }
    }
    return ok;
}

} // namespace

// Needs an open database, as the back end is used without a test; beginCommand and endCommand are
// optional.
bool RunCommand(Session &s, const std::string &command) {
    const Clock::time_point start = Clock::now();
    Tally tally;
    if (s.backend->beginCommand != nullptr) {
        s.backend->beginCommand(s);
    }
    const bool ok = RunText(s, s.codec.toUtf8(command), tally);
    if (s.backend->endCommand != nullptr) {
        // Comes before the stop message and the status lines, because it may undo changes and both
        // tell what is unsaved. Its time counts in the milliseconds shown.
        s.backend->endCommand(s, ok);
    }
    if (!ok && StopRequested(s)) {
        SayWhatStays(s);
    }
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (s.side) {
        for (const std::string &line : StatusLines(s, tally, ok, ms)) {
            s.side(line);
        }
    }
    return ok;
}

// Runs the parts in order up to the first failure. The tally goes on from part to part, so in an
// INSERT, a SAVE line and a SELECT the statements are numbered 1, 2 and 3.
bool RunText(Session &s, const std::string &text, Tally &tally) {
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
            s.commandStatement = tally.ran + 1;
            Echo(s, "SAVE");
            Starts(s, "SAVE");
            ok = s.backend->save(s);
            acted = true;
            if (ok) {
                ++tally.ran;
            }
        } else {
            ok = RunSql(s, text.substr(part.begin, part.end - part.begin), tally, acted);
        }
    }
    // Nothing ran and nothing failed: ";;" is answered with "Nothing to run.", a lone comment with
    // the longer line, and blanks alone with silence.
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

bool HasUnsavedChanges(const Session &s) {
    return s.backend != nullptr && s.backend->hasUnsaved(s);
}

void WriteStartLines(Session &s) {
    if (s.backend != nullptr) {
        s.backend->writeStartLines(s);
    }
}

// Closing again after a success is harmless and gives true. When the back end refuses, the pointer
// stays set, so the session still has its database and the close can be tried again.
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
