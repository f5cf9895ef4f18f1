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
// What stopping costs: for a statement that writes while changes are unsaved, SQLite discards them
// all ("Stopping discards the 3 unsaved statements' changes."); otherwise what stays.
std::string StopCostText(bool writes, int unsaved);

} // namespace kovsql
