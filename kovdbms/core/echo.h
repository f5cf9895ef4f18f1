// A statement as the output pane shows it before its answer, and the mark under an error in it.
#pragma once

#include "core/session.h"

#include <cstddef>
#include <string>
#include <vector>

namespace kovsql {

// The echo of a statement shows at most this many of its lines and of its cells, then says it stops.
constexpr std::size_t kEchoLines = 100;
constexpr std::size_t kEchoCells = 20000;
// The mark under an error goes right under the echo's last line up to this column; else the line is
// shown again, cut to this many cells around the error.
constexpr std::size_t kCaretCells = 100;

// A statement's text in characters the code page holds, as the echo, the mark under an error and
// .schema show it: each '...' string that holds a character the code page cannot show as SQL that
// reads back as the same text, in parentheses (('' || char(321) || 'ód' || char(378))); any other
// such character, in a name or a comment, as every line writes it (<U+0141>). With offsets, the place
// in the shown text of each byte of the statement and of its end.
std::string ShownStatement(const std::string &utf8, const Codec &codec, CharSpelling spelling,
                           std::vector<std::size_t> *offsets = nullptr);

// The echo of a statement: its lines as typed, the first after "> ", the others after "  " (a tab as
// one blank), up to kEchoLines lines and kEchoCells cells, then a line that says it stops there.
void Echo(Session &s, const std::string &utf8Statement);
// The mark at byte offset of a statement where an error lies (none for an offset outside it): right
// under the echo when afterEcho, the error is on its last line and near enough; else the statement's
// line that holds the error shown again ("line 3: ...", cut around the error when long) with the mark
// under it.
void Caret(Session &s, const std::string &utf8Statement, int offset, bool afterEcho);

} // namespace kovsql
