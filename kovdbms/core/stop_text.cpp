// The texts of the Stop window.
#include "core/stop_text.h"

#include "core/text.h"

#include <cstdio>

namespace kovsql {

namespace {

// "the 3 unsaved statements' changes"
std::string UnsavedText(int unsaved) {
    return "the " + std::to_string(unsaved) + " unsaved " +
           (unsaved == 1 ? "statement's changes" : "statements' changes");
}

} // namespace

std::string Thousands(long long n) {
    std::string digits = std::to_string(n < 0 ? -n : n);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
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

bool StopDiscards(bool writes, int unsaved) {
    return writes && unsaved > 0;
}

std::string StopCostText(bool writes, int unsaved) {
    if (StopDiscards(writes, unsaved)) {
        return "Stopping discards " + UnsavedText(unsaved) + ".";
    }
    if (writes) {
        return "Stopping undoes this statement; nothing else is unsaved.";
    }
    return unsaved > 0 ? "Stopping keeps the unsaved changes; this statement only reads."
                       : "Stopping ends this statement; nothing is unsaved.";
}

std::string StopQuestionText(int unsaved) {
    return "Stop and discard " + UnsavedText(unsaved) +
           "?\n\nThe statement that runs writes: stopping it makes the database roll back every change "
           "since the last SAVE. Yes stops it and discards them; No lets the command run on.";
}

std::string StopDroppedText(long long lines) {
    return "Stopped: " + Thousands(lines) + (lines == 1 ? " line" : " lines") + " of output not shown.";
}

} // namespace kovsql
