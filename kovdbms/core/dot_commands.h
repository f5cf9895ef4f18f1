// Dot commands: one line each, ".name word word". Each owner (the core, a back end) keeps its own
// table of them; one tokenizer splits every line; the dispatch, the check of the number of words and
// .help all come from the tables of the open database alone.
#pragma once

#include "core/session.h"

#include <string>
#include <vector>

namespace kovsql {

struct DotCommand {
    const char *name; // ".tables"
    // How many words may follow the name (most -1: any number; the command checks them itself).
    int least;
    int most;
    // Runs the command; words[0] is its name. False when it failed (said).
    bool (*run)(Session &s, const std::vector<std::string> &words, Tally &tally);
    const char *form;  // the words after the name as .help shows them: "[PATTERN]"
    const char *takes; // what a wrong number of words is told: "at most one pattern"
    const char *help;  // .help's text; a '\n' begins a further line; null: not listed
    bool writes;       // it may change the open database (the Stop window says what stopping costs)
};

// A dot command's words: split at blanks; a word in "..." or '...' keeps its blanks, and inside such
// quotes the quote doubled stands for itself ("we""ird" is we"ird); no other escapes, so Windows
// paths stay as typed. False, with why, for a quote left open.
bool SplitDotLine(const std::string &line, std::vector<std::string> &words, std::string &why);

// Runs one dot command line (UTF-8); false when it fails.
bool RunDotCommand(Session &s, const std::string &line, Tally &tally);

// Whether the line's command may change the open database.
bool DotCommandWrites(const Session &s, const std::string &line);

// "Error: " and the message, to the output pane; false.
bool SayError(Session &s, const std::string &message);

// The core's own commands (core_commands.cpp and the files beside it).
extern const DotCommand kCoreCommands[];
extern const std::size_t kCoreCommandCount;

} // namespace kovsql
