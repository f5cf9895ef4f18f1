// The engine's lines joined into calls of the console's callbacks: the panes get the text that one
// call per line gives them, each call bounded, the two panes in the order written.
#include "core/line_batch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using kovsql::LineBatch;
using kovsql::Pane;
using kovsql::PaneCall;

struct Written {
    Pane pane;
    std::string line;
};

// What the console's two panes hold after the calls: each call's text and CR LF.
struct Panes {
    std::string output;
    std::string side;
    std::vector<std::string> order; // "o" or "s" per line or call, merged runs of "o"
};

void Show(Panes &p, Pane pane, const std::string &text) {
    (pane == Pane::Output ? p.output : p.side) += text + "\r\n";
    const std::string mark = pane == Pane::Output ? "o" : "s";
    if (p.order.empty() || p.order.back() != mark || mark == "s") {
        p.order.push_back(mark);
    }
}

Panes OneCallPerLine(const std::vector<Written> &lines) {
    Panes p;
    for (const Written &w : lines) {
        Show(p, w.pane, w.line);
    }
    return p;
}

Panes Batched(const std::vector<Written> &lines, std::size_t bound, std::vector<PaneCall> &calls) {
    LineBatch b;
    b.bound = bound;
    for (const Written &w : lines) {
        kovsql::AddLine(b, w.pane, w.line, 0);
    }
    kovsql::FlushPending(b);
    Panes p;
    for (PaneCall &c : kovsql::TakeReady(b)) {
        Show(p, c.pane, c.text);
        calls.push_back(c);
    }
    return p;
}

TEST(LineBatch, PanesGetWhatOneCallPerLineGivesInFewBoundedCalls) {
    const Written o1{Pane::Output, "one"}, o2{Pane::Output, "two"}, empty{Pane::Output, ""};
    const Written crlf{Pane::Output, "a\r\nb"}, longLine{Pane::Output, std::string(25, 'x')};
    const Written s1{Pane::Side, "status"}, s2{Pane::Side, ""};
    const struct {
        const char *name;
        std::vector<Written> lines;
        std::size_t calls;
    } cases[] = {
        {"nothing", {}, 0},
        {"one line", {o1}, 1},
        {"lines that fit one call", {o1, o2}, 1},                       // "one\r\ntwo" = 8
        {"empty lines keep their place", {empty, o1, empty, empty}, 1}, // "\r\none\r\n\r\n"
        {"a line that holds CR LF", {o1, crlf, o2}, 2},                 // 3+2+4+2+3 = 14 > 10
        {"the bound starts a new call", {o1, o2, o1, o2, o1}, 3},
        {"a line longer than the bound goes alone, whole", {o1, longLine, o2}, 3},
        {"side lines between output lines", {o1, s1, o2, o2, s2, s1, o1}, 6},
        {"side lines alone", {s1, s2}, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<PaneCall> calls;
        const Panes batched = Batched(c.lines, 10, calls);
        const Panes single = OneCallPerLine(c.lines);
        EXPECT_EQ(batched.output, single.output);
        EXPECT_EQ(batched.side, single.side);
        EXPECT_EQ(batched.order, single.order) << "output and side in the order written";
        EXPECT_EQ(calls.size(), c.calls);
        for (const PaneCall &call : calls) {
            const bool oneLine = std::any_of(c.lines.begin(), c.lines.end(),
                                             [&](const Written &w) { return w.line == call.text; });
            EXPECT_TRUE(call.text.size() <= 10 || oneLine) << call.text;
        }
    }
}

TEST(LineBatch, PendingLinesWaitUntilTheyAreDueOrFull) {
    LineBatch b;
    b.bound = 100;
    kovsql::AddLine(b, Pane::Output, "first", 1000);
    kovsql::AddLine(b, Pane::Output, "second", 1050);
    EXPECT_TRUE(b.ready.empty());
    EXPECT_FALSE(kovsql::PendingDue(b, 1099, 100));
    EXPECT_TRUE(kovsql::PendingDue(b, 1100, 100)) << "timed from the first pending line";
    kovsql::FlushPending(b);
    EXPECT_FALSE(kovsql::PendingDue(b, 5000, 100));
    ASSERT_EQ(b.ready.size(), 1u);
    EXPECT_EQ(b.readyBytes, 13u);
    EXPECT_EQ(b.ready.front().text, "first\r\nsecond");
    // A call is made as soon as the next line would not fit.
    for (int i = 0; i < 20; ++i) {
        kovsql::AddLine(b, Pane::Output, std::string(9, static_cast<char>('a' + i)), 2000);
    }
    const auto calls = kovsql::TakeReady(b);
    EXPECT_EQ(b.readyBytes, 0u);
    ASSERT_EQ(calls.size(), 3u); // the first, then 9 lines of 9 bytes and CR LF between (97 bytes)
    EXPECT_EQ(calls[1].text.size(), 9u * 9 + 8 * 2);
    EXPECT_TRUE(b.hasPending);
    EXPECT_EQ(b.pendingSince, 2000);
}

} // namespace
