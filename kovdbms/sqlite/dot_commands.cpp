// The engine's dot commands: one line each, the catalog through the back end.
#include "engine_core.h"

#include <cstdlib>

namespace kovsql {

namespace {

// An empty list still gets an answer, the text in none, so that a command which found nothing does
// not end in silence.
void WriteList(Session &s, const std::vector<std::string> &values, const char *none) {
    if (values.empty()) {
        Out(s, none);
    }
    for (const std::string &v : values) {
        Out(s, ShownName(v));
    }
}

// A line of a CREATE statement as .schema shows it: as it is, so that the text runs again; a tab stays
// a tab, other control characters (a line has no line break) are written as \xHH.
std::string SchemaLine(const std::string &utf8) {
    std::string r;
    for (char c : utf8) {
        // Each byte goes to EscapeControls alone, so that a tab can be let through while its
        // neighbours are still escaped.
        r += c == '\t' ? std::string(1, c) : EscapeControls(std::string(1, c));
    }
    return r;
}

const char *const kHelp[] = {
    "SQL statements end with ';' and may span lines; several may be run at once.",
    "SAVE                 make every change since the last SAVE durable (COMMIT and END do the same);",
    "                     a line whose only word is SAVE (comments and ';' aside) is always SAVE",
    "ROLLBACK             discard the changes since the last SAVE",
    ".tables [PATTERN]    the tables and views (PATTERN as in LIKE)",
    ".schema [NAME]       the CREATE statements, of all or of the named table, view or index, in an",
    "                     order that runs again (tables, indexes, then views and triggers as made)",
    ".indexes [TABLE]     the indexes, of all tables or of one",
    ".rows [N]            how many rows a statement shows at most (0: all); without N, the setting",
    ".help                this list",
    "The first change after a SAVE begins a transaction; it stays open until SAVE or ROLLBACK.",
    "Values: NULL is NULL; a text is shown as it is (C:\\new\\table), but quoted when it could be taken",
    "for another value or holds a control character: 'NULL', '42', ' x', 'a\\tb' (a tab; inside quotes",
    "a backslash is \\\\ and a quote ''); blobs are X'00FF'; a value longer than 60 cells is cut with ...",
};

} // namespace

// The return value is the command's success, not whether the line was recognised: an unknown
// command has its error written here and counts as failed.
bool RunDot(Session &s, const std::string &line) {
    bool done = true;
    // Two results come back: the return value says whether the line was one of the data commands,
    // done whether it worked. A data command that fails therefore ends here and does not go on to
    // the unknown command error.
    if (RunDataDot(s, line, done)) {
        return done;
    }
    std::vector<std::string> args;
    std::size_t i = 0;
    // Words are split at blanks alone and quotes have no meaning, so .schema "my table" gives
    // three words and is refused below. For ".rows 50 " the words are .rows and 50; the last pass
    // only skips the trailing blank, leaving start equal to i, and adds nothing.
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
    // Names are compared exactly, case included. A missing argument becomes an empty string, which
    // the back end takes as all tables, indexes or statements.
    const std::string name = args.empty() ? "" : args[0];
    const std::string arg = args.size() > 1 ? args[1] : "";
    // The count includes the command's own name: 2 allows one argument, 1 (.help) allows none.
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
    std::vector<std::string> values;
    if (name == ".tables") {
        // The back end has already written its error line when it returns false, so nothing is
        // added here.
        if (!s.backend->tables(s, arg, values)) {
            return false;
        }
        WriteList(s, values, "(no tables)");
        return true;
    }
    if (name == ".indexes") {
        if (!s.backend->indexes(s, arg, values)) {
            return false;
        }
        WriteList(s, values, "(no indexes)");
        return true;
    }
    if (name == ".schema") {
        std::vector<std::string> &statements = values;
        if (!s.backend->schema(s, arg, statements)) {
            return false;
        }
        if (statements.empty()) {
            Out(s, args.size() > 1 ? "(nothing named " + arg + ")" : "(no tables)");
        }
        for (const std::string &sql : statements) {
            std::size_t b = 0;
            // The bound is <= so that an empty last line is still written. For "a\nb" (size 3) b
            // goes 0, 2, 4: the last line sets e to the size, and e + 1 ends the loop.
            while (b <= sql.size()) {
                std::size_t e = sql.find('\n', b);
                if (e == std::string::npos) {
                    e = sql.size();
                }
                std::string part = sql.substr(b, e - b);
                // With CRLF line ends the cut at the line feed leaves a carriage return, which
                // SchemaLine would otherwise show as an escape.
                if (!part.empty() && part.back() == '\r') {
                    part.pop_back();
                }
                Out(s, SchemaLine(part));
                b = e + 1;
            }
        }
        return true;
    }
    if (name == ".rows") {
        if (args.size() > 1) {
            char *end = nullptr;
            const long long n = std::strtoll(arg.c_str(), &end, 10);
            // For "12x" end stops at the x, and for "abc" at the start, so both are refused. A
            // number too large for long long comes back as the largest value and fails the upper
            // bound. The old limit stays after a refusal.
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
    // The command only says how to close; the database stays open and the session unchanged.
    if (name == ".quit" || name == ".exit") {
        Out(s, "KovAPI closes with File > Exit; changes not saved are then discarded, unless AutoSave=1 in "
               "kov.ini saves them.");
        return true;
    }
    Out(s, "Error: unknown command " + name + " (.help lists the commands)");
    return false;
}

} // namespace kovsql
