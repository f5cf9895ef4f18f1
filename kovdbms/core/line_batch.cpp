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
    if (b.hasPending && b.pending.size() + 2 + line.size() > b.bound) {
        FlushPending(b);
    }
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

std::deque<PaneCall> TakeReady(LineBatch &b, std::size_t maxBytes) {
    std::deque<PaneCall> calls;
    std::size_t taken = 0;
    while (!b.ready.empty()) {
        PaneCall &next = b.ready.front();
        const std::size_t room = maxBytes > taken ? maxBytes - taken : 0;
        // Where an output call that goes beyond the room is cut: after its last line that fits, or
        // after its first line when none does and nothing is taken yet.
        std::size_t cut = std::string::npos;
        if (next.pane == Pane::Output && next.text.size() > room) {
            cut = next.text.rfind("\r\n", room);
            if (cut == std::string::npos && calls.empty()) {
                cut = next.text.find("\r\n");
            }
            if (cut == std::string::npos && !calls.empty()) {
                break;
            }
        } else if (next.text.size() > room && !calls.empty()) {
            break;
        }
        if (cut == std::string::npos) {
            taken += next.text.size();
            b.readyBytes -= next.text.size();
            calls.push_back(std::move(next));
            b.ready.pop_front();
            continue;
        }
        calls.push_back(PaneCall{Pane::Output, next.text.substr(0, cut)});
        next.text.erase(0, cut + 2);
        b.readyBytes -= cut + 2;
        break;
    }
    return calls;
}

long long DropOutput(LineBatch &b) {
    const auto linesOf = [](const std::string &text) {
        long long n = 1;
        for (std::size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos; at += 2) {
            ++n;
        }
        return n;
    };
    long long dropped = 0;
    std::deque<PaneCall> kept;
    for (PaneCall &c : b.ready) {
        if (c.pane == Pane::Output) {
            dropped += linesOf(c.text);
            b.readyBytes -= c.text.size();
        } else {
            kept.push_back(std::move(c));
        }
    }
    b.ready.swap(kept);
    if (b.hasPending) {
        dropped += linesOf(b.pending);
        b.pending.clear();
        b.hasPending = false;
    }
    return dropped;
}

} // namespace kovsql
