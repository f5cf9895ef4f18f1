// The engine's lines on their way from the engine's thread to the console's callbacks, which are
// called on the console's thread only, in order, many output lines a call; and the running
// statement, which the Stop window shows and a stop is decided against.
#pragma once

#include "core/line_batch.h"
#include "core/session.h"

#include <windows.h>

#include <string>

#include "engine/kovdbms.h"

// The console's panes, known between Init and Stop.
extern EngineLineCallback g_out;
extern EngineLineCallback g_side;

// The running statement, for the Stop window (texts in the console's code page).
struct RunningStatement {
    std::string statement;
    bool writes = false;
    int unsaved = 0;
};

// Makes the hand-over's events and lock once; false when they cannot be made (nothing is then made).
bool MakeHandover();
// The event set when calls wait for the console (auto-reset).
HANDLE LinesReady();

// A command begins on the engine's thread: its lines are queued from now on. progress is the
// command's; interrupt asks its running statement to stop. idle is what runs before its first
// statement begins.
void BeginQueued(kovsql::Progress *progress, void (*interrupt)(), const RunningStatement &idle);
// On the engine's thread as the command ends: a stop asked for later finds nothing to stop.
void CommandEnded();
// The command has ended and its lines are delivered: lines are written at once again.
void EndQueued();

// A line to a pane: queued while a command runs on the engine's thread (waiting while the console is
// far behind, unless the command is being stopped), else written at once.
void WriteLine(kovsql::Pane pane, const std::string &line);
// A line to a pane at once, on the console's thread.
void WriteNow(EngineLineCallback pane, const std::string &line);

// On the console's thread: makes the calls that wait (and the pending lines when they are due, or when
// all is to go) for about budgetMs, the size of each output call fitted to the time the pane takes for
// one; the rest waits for the next time. True when calls are still waiting.
bool Deliver(bool all, DWORD budgetMs);

// On the engine's thread as each statement begins: what runs now. A stop that was asked for the
// statement before, and that would discard unsaved changes if it fell on this one, is withdrawn.
void SetRunningStatement(const RunningStatement &running);
RunningStatement GetRunningStatement();

// What a stop request found.
enum class StopOutcome { Stopped, WouldDiscard, NothingRuns };
// On the console's thread: stops the running statement, unless stopping it would discard unsaved
// changes and confirmed is false (then running says what runs, and nothing is done). Decided under
// the hand-over's lock, so the statement cannot change between the look and the stop. A stop drops
// the output lines that still wait for the console, one line in their place saying how many, and the
// engine's thread waits for the console no more.
StopOutcome StopRunning(bool confirmed, RunningStatement &running);
