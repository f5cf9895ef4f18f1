// The engine's lines on their way to the console's two panes. Output lines are joined into calls of
// the output callback, CR LF between them (the console adds the last CR LF), each call at most
// kBatchBytes long unless one line alone is longer: a line is never split, so the pane gets exactly
// the text that one call per line would give it. A side line is a call of its own, made after the
// output lines before it, so the two panes keep the order in which the engine wrote.
#pragma once

#include <cstddef>
#include <deque>
#include <string>

namespace kovsql {

// The most bytes that one output call joins (a single longer line goes alone, whole): few calls keep a
// long result near the cost of one insert in the pane, whose every call costs more the more it holds.
constexpr std::size_t kBatchBytes = 1024 * 1024;

enum class Pane { Output, Side };

struct PaneCall {
    Pane pane;
    std::string text;
};

struct LineBatch {
    std::size_t bound = kBatchBytes;
    std::deque<PaneCall> ready; // calls to make, in order
    std::size_t readyBytes = 0; // their text
    std::string pending;        // output lines not yet in a call, joined by CR LF
    bool hasPending = false;
    long long pendingSince = 0; // when the first pending line came (the caller's clock, ms)
};

// Adds one line written at the time now.
void AddLine(LineBatch &batch, Pane pane, const std::string &line, long long now);
// Makes the pending output lines a call.
void FlushPending(LineBatch &batch);
// Whether pending output lines have waited at least age ms.
bool PendingDue(const LineBatch &batch, long long now, long long age);
// The calls that are ready, in order; none are left.
std::deque<PaneCall> TakeReady(LineBatch &batch);

} // namespace kovsql
