// The engine's lines on their way from the engine's thread to the console's callbacks, which are
// called on the console's thread only, in order, many output lines a call.
#pragma once

#include "core/line_batch.h"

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

// Whether lines are queued for the console's thread (a command runs on the engine's thread).
void SetQueued(bool queued);

// A line to a pane: queued while a command runs on the engine's thread (waiting while the console is
// far behind), else written at once.
void WriteLine(kovsql::Pane pane, const std::string &line);
// A line to a pane at once, on the console's thread.
void WriteNow(EngineLineCallback pane, const std::string &line);

// On the console's thread: makes the calls that wait (and the pending lines when they are due, or
// when all is to go).
void Deliver(bool all);

// The running statement, set on the engine's thread and read by the Stop window's.
void SetRunningStatement(const RunningStatement &running);
RunningStatement GetRunningStatement();
