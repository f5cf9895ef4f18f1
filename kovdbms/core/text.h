// Text rules of the engine, whatever database is behind it: the console's code page against UTF-8,
// and values made into one short line of the pane.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace kovsql {

// The console's code page (ANSI) against UTF-8, and the cells that a UTF-8 text takes in the
// fixed-pitch pane once converted (its length in bytes of the code page).
struct Codec {
    std::string (*toUtf8)(const std::string &console);
    std::string (*fromUtf8)(const std::string &utf8);
    std::size_t (*cells)(const std::string &utf8);
};

// Bytes 1..32 (and NUL): what the command-line tail and a dot command's arguments are split at.
bool IsBlank(char c);
std::string Upper(std::string s);

// "1 row", "2 rows".
std::string Plural(long long n, const char *one, const char *many);

// Narrows [begin, end) of the text past the bytes that `drop` takes, at both ends.
void TrimRange(const std::string &s, bool (*drop)(char), std::size_t &begin, std::size_t &end);

// The command-line tail without its surrounding blanks (bytes 1..32), then without one pair of
// enclosing double quotes and the blanks inside them; empty for none.
std::string TailText(const char *tail);

// A value as one line: tabs, line breaks and other control characters written as \t, \n, \r, \xHH.
std::string EscapeControls(const std::string &utf8);

// Whether a text value of a result is shown quoted, because as it is it could be taken for another
// value or would not show what it holds: the text NULL, text that reads as a number, text that begins
// with a quote or with X' (a blob's form), that begins or ends with a blank, or that holds a control
// character. Every other text is shown exactly as it is (a path such as C:\new\table among them).
bool NeedsQuotes(const char *text, std::size_t size);

// The quoted form: between single quotes, a quote doubled, a backslash doubled, tabs, line breaks and
// other control characters as \t, \n, \r, \xHH. Without the closing quote when open is set (the
// start of a text that is cut).
std::string QuotedText(const std::string &utf8, bool open = false);

// A text value as a result shows it: as it is or quoted (NeedsQuotes), cut to maxCells cells with
// "..." when longer; only the start of a long text is looked at for the cut.
std::string ShownText(const char *text, std::size_t size, std::size_t maxCells, const Codec &codec);

// A name (of a column, a table) as shown: as it is, unless it holds a control character: then quoted.
std::string ShownName(const std::string &utf8);

// The text cut to at most maxCells cells, ending in "..." when it was cut; cut at a character.
std::string CutToCells(const std::string &utf8, std::size_t maxCells, const Codec &codec);

// X'..' of the bytes, cut to maxCells cells with "..." before the closing quote.
std::string BlobText(const void *data, std::size_t size, std::size_t maxCells);

} // namespace kovsql
