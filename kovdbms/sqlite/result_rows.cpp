// A result's rows under the .rows limit: shown up to it, counted beyond it for a while.
#include "engine_core.h"

namespace kovsql {

bool WantsRow(const Session &s, const ResultRows &r) {
    return s.rowLimit == 0 || static_cast<long long>(r.rows.size()) < s.rowLimit;
}

bool CountRow(const Session &s, ResultRows &r) {
    using Clock = std::chrono::steady_clock;
    if (r.more == 0) {
        r.countUntil = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                          std::chrono::duration<double>(s.countSeconds));
    }
    ++r.more;
    // A statement that writes runs to its end; one that only reads is counted for a while.
    if (r.readOnly && Clock::now() > r.countUntil) {
        r.countStopped = true;
        return false;
    }
    return true;
}

void WriteRows(Session &s, ResultRows &r, Tally &tally) {
    for (const std::string &line : FormatTable(r.names, r.rows, s.codec)) {
        if (s.out) {
            s.out(line);
        }
    }
    const auto shown = static_cast<long long>(r.rows.size());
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

} // namespace kovsql
