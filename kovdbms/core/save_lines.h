// SAVE lines, found in a command's text before any back end sees its SQL.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace kovsql {

// Whether a line (without its line break) is a SAVE line: its only word is SAVE, in any case, with
// blanks, ';' and comments that end on the line aside.
bool IsSaveLine(const std::string &line);

// The parts of a command text in order: SQL (with dot lines) between the SAVE lines, and the SAVE
// lines. A line is a SAVE line when it is one by IsSaveLine and does not lie inside a quoted string,
// a quoted name or a /* comment */ that an earlier line began.
struct CommandPart {
    std::size_t begin;
    std::size_t end;
    bool save;
};
std::vector<CommandPart> SplitAtSaveLines(const std::string &text);

// SAVE as a statement among others at pos: the word SAVE with only blanks and comments before a ';',
// the end of its line or the end of the text; next is where the text goes on.
bool IsSave(const std::string &text, std::size_t pos, std::size_t &next);

} // namespace kovsql
