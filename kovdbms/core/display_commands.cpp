// .rows, .mode, .nullvalue and .timer: how results show in the output pane.
#include "core/core_commands.h"
#include "core/dot_commands.h"

#include <cstdlib>

namespace kovsql {

// Without a number nothing changes and the current limit is reported.
bool RowsCommand(Session &s, const std::vector<std::string> &words, Tally &) {
    if (words.size() > 1) {
        const std::string &arg = words[1];
        char *end = nullptr;
        const long long n = std::strtoll(arg.c_str(), &end, 10);
        // strtoll stops at the first character it cannot use, so "12x" leaves end at the x and is
        // refused. An empty word needs its own test, because end then points at the terminator as
        // well. A number beyond long long comes back as its maximum and fails the upper bound.
        if (arg.empty() || *end != '\0' || n < 0 || n > 1000000000) {
            return SayError(s, ".rows takes a number from 0 (no limit) to 1000000000, not " + arg);
        }
        s.display.rowLimit = n;
    }
    Out(s, s.display.rowLimit == 0
               ? std::string("Every row of a statement is shown.")
               : "A statement shows at most " + Plural(s.display.rowLimit, "row", "rows") + ".");
    return true;
}

bool ModeCommand(Session &s, const std::vector<std::string> &words, Tally &) {
    static const char *const kNames[] = {"table", "csv", "line", "list"};
    if (words.size() == 2) {
        // The position in kNames is the OutputMode value: "line" stops at m = 2, and the report
        // below indexes kNames with it again. The names and the enum must keep the same order.
        std::size_t m = 0;
        while (m < 4 && words[1] != kNames[m]) {
            ++m;
        }
        if (m == 4) {
            return SayError(s, ".mode takes one of table, csv, line, list, not " + words[1]);
        }
        s.display.mode = static_cast<OutputMode>(m);
    }
    Out(s, std::string("Rows show as ") + kNames[static_cast<int>(s.display.mode)] + ".");
    return true;
}

bool NullValueCommand(Session &s, const std::vector<std::string> &words, Tally &) {
    // words[1] is there because the command table demands exactly one word; "" arrives as an empty
    // word.
    s.display.nullText = words[1];
    s.display.nullTextSet = true;
    Out(s,
        "NULL shows as " + (s.display.nullText.empty() ? std::string("nothing") : s.display.nullText) + ".");
    return true;
}

bool TimerCommand(Session &s, const std::vector<std::string> &words, Tally &) {
    if (words[1] != "on" && words[1] != "off") {
        return SayError(s, ".timer takes on or off");
    }
    s.display.timer = words[1] == "on";
    Out(s, s.display.timer ? "Each statement's time is shown after its answer."
                           : "Statement times are not shown.");
    return true;
}

} // namespace kovsql
