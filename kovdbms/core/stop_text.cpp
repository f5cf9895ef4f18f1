// The texts of the Stop window.
#include "core/stop_text.h"

#include "core/text.h"

#include <cstdio>

namespace kovsql {

// Builds the Stop window's sentences from plain numbers, keeping no state. The progress line takes
// its row count through the digit grouping, which works on the digits alone and puts the sign back
// last.
std::string Thousands(long long n) {
    std::string digits = std::to_string(n < 0 ? -n : n);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes where the digits left are a multiple of three: 1234567 gets one before 2
        // and 5. Testing i > 0 keeps 123456 from starting with one.
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            out += ',';
        }
        out += digits[i];
    }
    return (n < 0 ? "-" : "") + out;
}

std::string StopProgressText(double seconds, long long rows) {
    char time[32];
    std::snprintf(time, sizeof time, "%.1f", seconds < 0 ? 0.0 : seconds);
    return std::string("Running for ") + time + " s, " + Thousands(rows) + (rows == 1 ? " row" : " rows") +
           " so far.";
}

std::string StopCostText(bool writes, int unsaved) {
    if (writes && unsaved > 0) {
        return "Stopping discards the " + std::to_string(unsaved) + " unsaved " +
               (unsaved == 1 ? "statement's changes." : "statements' changes.");
    }
    // Reached by a writing statement only when no earlier changes are unsaved.
    if (writes) {
        return "Stopping undoes this statement; nothing else is unsaved.";
    }
    return unsaved > 0 ? "Stopping keeps the unsaved changes; this statement only reads."
                       : "Stopping ends this statement; nothing is unsaved.";
}

} // namespace kovsql
