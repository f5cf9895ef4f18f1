// A result's rows under the .rows limit: shown up to it, page by page as they come, counted beyond it
// for a while.
#include "engine_core.h"

#include <utility>

namespace kovsql {

namespace {

using Clock = std::chrono::steady_clock;

void Count(const Session &s) {
    if (s.progress != nullptr) {
        s.progress->rows.fetch_add(1, std::memory_order_relaxed);
    }
}

// Writes the page taken so far (the header first, even for a result of no rows) and forgets it.
void WritePage(Session &s, ResultRows &r) {
    if (r.rows.empty() && r.layout.started) {
        return;
    }
    for (const std::string &line : LayOutPage(r.layout, r.names, r.rows, s.codec)) {
        if (s.out) {
            s.out(line);
        }
    }
    r.shown += static_cast<long long>(r.rows.size());
    r.rows.clear();
}

bool PageWaited(const ResultRows &r) {
    return !r.rows.empty() && Clock::now() - r.pageSince >= std::chrono::duration_cast<Clock::duration>(
                                                                std::chrono::duration<double>(kPageSeconds));
}

} // namespace

bool StopRequested(const Session &s) {
    return s.progress != nullptr && s.progress->stop.load();
}

bool WantsRow(const Session &s, const ResultRows &r) {
    return s.rowLimit == 0 || r.shown + static_cast<long long>(r.rows.size()) < s.rowLimit;
}

void AddRow(Session &s, ResultRows &r, std::vector<Cell> row) {
    if (r.rows.empty()) {
        r.pageSince = Clock::now();
    }
    r.rows.push_back(std::move(row));
    Count(s);
    if (r.rows.size() >= kPageRows || PageWaited(r)) {
        WritePage(s, r);
    }
}

void WriteDuePage(Session &s, ResultRows &r) {
    if (PageWaited(r)) {
        WritePage(s, r);
    }
}

bool CountRow(const Session &s, ResultRows &r) {
    if (r.more == 0) {
        r.countUntil = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                          std::chrono::duration<double>(s.countSeconds));
    }
    ++r.more;
    Count(s);
    // A statement that writes runs to its end; one that only reads is counted for a while.
    if (r.readOnly && Clock::now() > r.countUntil) {
        r.countStopped = true;
        return false;
    }
    return true;
}

void WriteRows(Session &s, ResultRows &r, Tally &tally) {
    WritePage(s, r);
    const long long shown = r.shown;
    tally.shown += shown;
    if (r.more == 0) {
        Out(s, "(" + Plural(shown, "row", "rows") + ")");
    } else if (r.countStopped) {
        Out(s, "(" + Plural(shown, "row", "rows") + " shown; more than " + std::to_string(r.more) +
                   " more not shown: .rows sets how many are shown)");
    } else {
        Out(s, "(" + Plural(shown, "row", "rows") + " shown of " + std::to_string(shown + r.more) +
                   "; .rows sets how many are shown)");
    }
}

void WriteRowsBeforeFailure(Session &s, ResultRows &r, Tally &tally) {
    if (!r.rows.empty() || r.shown > 0) {
        WritePage(s, r);
        tally.shown += r.shown;
    }
}

} // namespace kovsql
