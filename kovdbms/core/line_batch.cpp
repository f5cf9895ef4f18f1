// Lines joined into calls of the console's callbacks, bounded in size, in the order they were written.
#include "core/line_batch.h"

#include <utility>

namespace kovsql {

namespace {

void Push(LineBatch &b, Pane pane, std::string text) {
    b.readyBytes += text.size();
    b.ready.push_back(PaneCall{pane, std::move(text)});
}

} // namespace

void FlushPending(LineBatch &b) {
    if (!b.hasPending) {
        return;
    }
    // The flag is tested, not the text, because one empty line is pending as an empty string and
    // must still become a call.
    std::string text;
    text.swap(b.pending);
    b.hasPending = false;
    Push(b, Pane::Output, std::move(text));
}

void AddLine(LineBatch &b, Pane pane, const std::string &line, long long now) {
    if (pane == Pane::Side) {
        FlushPending(b);
        Push(b, Pane::Side, line);
        return;
    }
    // The 2 counts the CR LF that would join the line to the pending text.
    if (b.hasPending && b.pending.size() + 2 + line.size() > b.bound) {
        FlushPending(b);
    }
    // Nothing is pending here: a line this long has made the test above flush whatever was, so the
    // order holds.
    if (line.size() >= b.bound) {
        Push(b, Pane::Output, line);
        return;
    }
    if (b.hasPending) {
        b.pending += "\r\n";
        b.pending += line;
    } else {
        b.pending = line;
        b.hasPending = true;
        b.pendingSince = now;
    }
    // With a bound of 10, nine pending bytes go at once, since even an empty line would make 11.
    if (b.pending.size() + 2 > b.bound) {
        FlushPending(b);
    }
}

bool PendingDue(const LineBatch &b, long long now, long long age) {
    return b.hasPending && now - b.pendingSince >= age;
}

std::deque<PaneCall> TakeReady(LineBatch &b) {
    std::deque<PaneCall> calls;
    calls.swap(b.ready);
    b.readyBytes = 0;
    return calls;
}

} // namespace kovsql
