// Dot commands: the one tokenizer, the dispatch over the core's table and the open back end's, .help
// made from those tables, and the core's table itself.
#include "core/dot_commands.h"

#include "core/backend.h"
#include "core/core_commands.h"

#include <algorithm>

namespace kovsql {

namespace {

// The column where .help's texts begin.
constexpr std::size_t kHelpColumn = 21;

const char *const kHelpBefore[] = {
    "SQL statements end with ';' and may span lines; several may be run at once.",
    "SAVE                 make every change since the last SAVE durable (COMMIT and END do the same);",
    "                     a line whose only word is SAVE (comments and ';' aside) is always SAVE",
    "ROLLBACK             discard the changes since the last SAVE",
};

const char *const kHelpAfter[] = {
    "File names are relative to the working folder; put one in \"...\" when it holds blanks.",
    "The first change after a SAVE begins a transaction; it stays open until SAVE or ROLLBACK.",
    "Values: NULL is NULL; a text is shown as it is (C:\\new\\table), but quoted when it could be taken",
    "for another value or holds a control character: 'NULL', '42', ' x', 'a\\tb' (a tab; inside quotes",
    "a backslash is \\\\ and a quote ''); blobs are X'00FF'; a value longer than 60 cells is cut with ...",
    "A text with a character the code page cannot show is SQL that reads back: 'a' || char(128512).",
};

// The open database's commands after the core's, in the order .help lists them.
std::vector<const DotCommand *> Commands(const Session &s) {
    // The pointers lead into the tables themselves, so no command is copied. Without a connection
    // the list holds the core's commands alone.
    std::vector<const DotCommand *> all;
    for (std::size_t i = 0; i < kCoreCommandCount; ++i) {
        all.push_back(&kCoreCommands[i]);
    }
    if (s.connection != nullptr) {
        const Backend &b = *s.connection->backend;
        for (std::size_t i = 0; i < b.commandCount; ++i) {
            all.push_back(&b.commands[i]);
        }
    }
    return all;
}

// The first match wins, so a back end's command with the name of a core command would not be
// reached. The name is compared whole, dot included and case-sensitive; null means unknown.
const DotCommand *Find(const Session &s, const std::string &name) {
    for (const DotCommand *c : Commands(s)) {
        if (name == c->name) {
            return c;
        }
    }
    return nullptr;
}

// Quotes mean nothing here, unlike in SplitDotLine. A line that begins with a blank gives an empty
// name, which matches no command.
std::string FirstWord(const std::string &line) {
    std::size_t end = 0;
    while (end < line.size() && !IsBlank(line[end])) {
        ++end;
    }
    return line.substr(0, end);
}

// An empty form adds no blank after the name, so ".help" stays as it is.
std::string Usage(const DotCommand &c) {
    return std::string(c.name) + (*c.form != '\0' ? std::string(" ") + c.form : std::string());
}

bool HelpCommand(Session &s, const std::vector<std::string> &, Tally &) {
    for (const char *line : kHelpBefore) {
        Out(s, line);
    }
    for (const DotCommand *c : Commands(s)) {
        if (c->help == nullptr) {
            continue;
        }
        std::string usage = Usage(*c);
        std::string indent(kHelpColumn, ' ');
        // At least one blank must part the usage from its text. A usage of 20 characters still
        // fits before column 21; one of 21 gets a line of its own, and the cleared string is then
        // padded to a blank indent.
        if (usage.size() + 1 > kHelpColumn) {
            Out(s, usage);
            usage.clear();
        }
        usage.resize(kHelpColumn, ' ');
        std::string text = c->help;
        std::size_t b = 0;
        // The bound is inclusive so that an empty text still prints its usage line. After the last
        // piece e is text.size(), so b becomes one more than that and the loop ends.
        while (b <= text.size()) {
            std::size_t e = text.find('\n', b);
            if (e == std::string::npos) {
                e = text.size();
            }
            Out(s, (b == 0 ? usage : indent) + text.substr(b, e - b));
            b = e + 1;
        }
    }
    for (const char *line : kHelpAfter) {
        Out(s, line);
    }
    return true;
}

// It closes nothing itself: it says how to close, and what becomes of the changes then, which
// differs for a temporary database.
bool QuitCommand(Session &s, const std::vector<std::string> &, Tally &) {
    if (s.connection != nullptr && s.connection->temporary) {
        Out(s, "KovAPI closes with File > Exit; the database is in memory and ends with the session.");
    } else {
        Out(s,
            "KovAPI closes with File > Exit; unsaved changes are then offered for saving first (AutoSave=1 "
            "in kov.ini saves them without asking).");
    }
    return true;
}

} // namespace

// Row order is the order in .help. The least and most counts are a contract with the functions:
// .nullvalue and .timer read words[1] unchecked because their least is 1. .once has most -1 since
// --bom counts as a word too, so OnceCommand counts the file names itself. The final flag is what
// DotCommandWrites reports, so a new command that may change the database must set it.
const DotCommand kCoreCommands[] = {
    {".tables", 0, 1, TablesCommand, "[PATTERN]", "at most one pattern",
     "the tables and views (PATTERN as in LIKE)", false},
    {".schema", 0, 1, SchemaCommand, "[NAME]", "at most one name",
     "the CREATE statements, of all or of the named table, view or index, in an\n"
     "order that runs again (tables, indexes, then views and triggers as made)",
     false},
    {".indexes", 0, 1, IndexesCommand, "[TABLE]", "at most one table", "the indexes, of all tables or of one",
     false},
    {".rows", 0, 1, RowsCommand, "[N]", "at most one number",
     "how many rows a statement shows at most (0: all); without N, the setting", false},
    {".mode", 0, 1, ModeCommand, "MODE", "one of table, csv, line, list",
     "how rows show: table, csv, line (column = value) or list (a|b)", false},
    {".nullvalue", 1, 1, NullValueCommand, "TEXT", "one text (\"\" for none)",
     "how NULL shows in the pane (\"\" for nothing)", false},
    {".timer", 1, 1, TimerCommand, "on|off", "on or off", "the time of each statement after its answer",
     false},
    {".read", 1, 1, ReadCommand, "FILE", "one file",
     "run the SQL (and dot commands) of a file, UTF-8 or the console's code page", true},
    {".once", 0, -1, OnceCommand, "[--bom] FILE", "one file",
     "the next result's rows to FILE as CSV (UTF-8, CR LF)", false},
    {".open", 1, 1, OpenCommand, "FILE", "one database file",
     "open another database in place of this one (unsaved changes: as at close)", true},
    {".help", 0, 0, HelpCommand, "", "no words", "this list", false},
    {".quit", 0, 0, QuitCommand, "", "no words", "how KovAPI closes (File > Exit)", false},
    {".exit", 0, 0, QuitCommand, "", "no words", nullptr, false},
};
// The header declares the table without a size, so the count can be taken here alone, after the
// full definition.
const std::size_t kCoreCommandCount = sizeof kCoreCommands / sizeof kCoreCommands[0];

// The result is false so that a command can report and fail in one return statement.
bool SayError(Session &s, const std::string &message) {
    Out(s, "Error: " + message);
    return false;
}

// On failure, words keeps those finished before the open quote, and why is set; on success why is
// left untouched.
bool SplitDotLine(const std::string &line, std::vector<std::string> &words, std::string &why) {
    words.clear();
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && IsBlank(line[i])) {
            ++i;
        }
        if (i >= line.size()) {
            break;
        }
        std::string word;
        while (i < line.size() && !IsBlank(line[i])) {
            // A quote may open anywhere in a word, and the quoted part joins what stands around
            // it: a"b c"d becomes the single word ab cd. The other kind of quote inside is plain
            // text.
            if (line[i] != '"' && line[i] != '\'') {
                word += line[i++];
                continue;
            }
            const char quote = line[i++];
            for (;;) {
                if (i >= line.size()) {
                    why = std::string("a ") + quote + " is not closed";
                    return false;
                }
                // Looking one character ahead tells a doubled quote from a closing one: in
                // "we""ird" the pair adds one quote and reading goes on, while the last quote ends
                // the part.
                if (line[i] == quote) {
                    if (i + 1 < line.size() && line[i + 1] == quote) {
                        word += quote;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                word += line[i++];
            }
        }
        // The word is stored even when empty, so "" counts as a word given; .nullvalue relies on
        // this.
        words.push_back(word);
    }
    return true;
}

bool DotCommandWrites(const Session &s, const std::string &line) {
    const DotCommand *c = Find(s, FirstWord(line));
    return c != nullptr && c->writes;
}

bool RunDotCommand(Session &s, const std::string &line, Tally &tally) {
    const std::string name = FirstWord(line);
    const DotCommand *c = Find(s, name);
    // The hook hears of the line before any check, so also of unknown commands (as not writing)
    // and of lines refused below for their words.
    if (s.command.starts) {
        s.command.starts(line, c != nullptr && c->writes, s.tx.unsaved);
    }
    if (c == nullptr) {
        return SayError(s, "unknown command " + name + " (.help lists the commands)");
    }
    std::vector<std::string> words;
    std::string why;
    if (!SplitDotLine(line, words, why)) {
        return SayError(s, name + ": " + why + ".");
    }
    // The name is not counted. For ".tables a b" given is 2 and most is 1, so the answer is
    // "Error: .tables takes at most one pattern: .tables [PATTERN]". A negative most switches the
    // upper check off.
    const int given = static_cast<int>(words.size()) - 1;
    if (given < c->least || (c->most >= 0 && given > c->most)) {
        return SayError(s, name + " takes " + c->takes + ": " + Usage(*c));
    }
    return c->run(s, words, tally);
}

} // namespace kovsql
