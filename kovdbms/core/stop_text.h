// The texts of the engine's Stop window, which shows what a long command is doing.
#pragma once

#include <string>

namespace kovsql {

// A command shows the Stop window once it has run this long.
constexpr double kStopWindowAfterSeconds = 0.5;
// The running statement is cut to this many cells in the window.
constexpr std::size_t kStopStatementCells = 120;

// 12345678 as "12,345,678".
std::string Thousands(long long n);

// "Running for 2.5 s, 12,345 rows so far."
std::string StopProgressText(double seconds, long long rows);
// Whether stopping the running statement discards the unsaved changes: SQLite (and a server) roll
// back the whole transaction when a statement that writes is stopped.
bool StopDiscards(bool writes, int unsaved);
// What stopping costs: for a statement that writes while changes are unsaved, SQLite discards them
// all ("Stopping discards the 3 unsaved statements' changes."); otherwise what stays.
std::string StopCostText(bool writes, int unsaved);
// The question before a stop that discards them: "Stop and discard the 3 unsaved statements'
// changes?", with what each answer does.
std::string StopQuestionText(int unsaved);
// The line in place of the output that was still on its way to the pane at a stop.
std::string StopDroppedText(long long lines);

} // namespace kovsql
