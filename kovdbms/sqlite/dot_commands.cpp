// The engine's dot commands: one line each, the catalog through the back end.
#include "engine_core.h"

#include <cstdlib>

namespace kovsql {

namespace {

void WriteList(Session &s, const std::vector<std::string> &values, const char *none) {
    if (values.empty()) {
        Out(s, none);
    }
    for (const std::string &v : values) {
        Out(s, EscapeControls(v));
    }
}

const char *const kHelp[] = {
    "SQL statements end with ';' and may span lines; several may be run at once.",
    "SAVE                 make every change since the last SAVE durable (COMMIT and END do the same)",
    "ROLLBACK             discard the changes since the last SAVE",
    ".tables [PATTERN]    the tables and views (PATTERN as in LIKE)",
    ".schema [NAME]       the CREATE statements, of all or of the named table, view or index",
    ".indexes [TABLE]     the indexes, of all tables or of one",
    ".rows [N]            how many rows a statement shows at most (0: all); without N, the setting",
    ".help                this list",
    "The first change after a SAVE begins a transaction; it stays open until SAVE or ROLLBACK.",
};

} // namespace

bool RunDot(Session &s, const std::string &line) {
    bool done = true;
    if (RunDataDot(s, line, done)) {
        return done;
    }
    std::vector<std::string> args;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && IsBlank(line[i])) {
            ++i;
        }
        const std::size_t start = i;
        while (i < line.size() && !IsBlank(line[i])) {
            ++i;
        }
        if (i > start) {
            args.push_back(line.substr(start, i - start));
        }
    }
    const std::string name = args.empty() ? "" : args[0];
    const std::string arg = args.size() > 1 ? args[1] : "";
    const std::size_t most =
        name == ".rows" || name == ".tables" || name == ".schema" || name == ".indexes" ? 2 : 1;
    if (name == ".help" || name == ".tables" || name == ".schema" || name == ".indexes" || name == ".rows") {
        if (args.size() > most) {
            Out(s, "Error: too many arguments for " + name + " (.help shows its form)");
            return false;
        }
    }
    if (name == ".help") {
        const std::size_t last = sizeof kHelp / sizeof kHelp[0] - 1;
        for (std::size_t h = 0; h < last; ++h) {
            Out(s, kHelp[h]);
        }
        for (const std::string &h : DataHelp()) {
            Out(s, h);
        }
        Out(s, kHelp[last]);
        return true;
    }
    if (name == ".tables") {
        WriteList(s, s.backend->tables(s, arg), "(no tables)");
        return true;
    }
    if (name == ".indexes") {
        WriteList(s, s.backend->indexes(s, arg), "(no indexes)");
        return true;
    }
    if (name == ".schema") {
        const std::vector<std::string> statements = s.backend->schema(s, arg);
        if (statements.empty()) {
            Out(s, args.size() > 1 ? "(nothing named " + arg + ")" : "(no tables)");
        }
        for (const std::string &sql : statements) {
            std::size_t b = 0;
            while (b <= sql.size()) {
                std::size_t e = sql.find('\n', b);
                if (e == std::string::npos) {
                    e = sql.size();
                }
                std::string part = sql.substr(b, e - b);
                if (!part.empty() && part.back() == '\r') {
                    part.pop_back();
                }
                Out(s, EscapeControls(part));
                b = e + 1;
            }
        }
        return true;
    }
    if (name == ".rows") {
        if (args.size() > 1) {
            char *end = nullptr;
            const long long n = std::strtoll(arg.c_str(), &end, 10);
            if (arg.empty() || *end != '\0' || n < 0 || n > 1000000000) {
                Out(s, "Error: .rows takes a number from 0 (no limit) to 1000000000, not " + arg);
                return false;
            }
            s.rowLimit = n;
        }
        Out(s, s.rowLimit == 0 ? std::string("Every row of a statement is shown.")
                               : "A statement shows at most " + Plural(s.rowLimit, "row", "rows") + ".");
        return true;
    }
    if (name == ".quit" || name == ".exit") {
        Out(s, "KovAPI closes with File > Exit; changes not saved are then discarded, unless AutoSave=1 in "
               "kov.ini saves them.");
        return true;
    }
    Out(s, "Error: unknown command " + name + " (.help lists the commands)");
    return false;
}

} // namespace kovsql
