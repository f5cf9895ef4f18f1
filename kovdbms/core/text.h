// Text rules of the engine, whatever database is behind it: the console's code page against UTF-8,
// and values made into one short line of the pane.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace kovsql {

// The console's code page (ANSI) against UTF-8, and the cells that a UTF-8 text takes in the
// fixed-pitch pane once converted (its length in bytes of the code page). Neither conversion ever
// puts a look-alike in place of a character (no best fit): what the code page lacks becomes its
// default character, and the engine writes such characters in a form of its own first (HeldLine,
// SqlCharsForm).
struct Codec {
    std::string (*toUtf8)(const std::string &console);
    std::string (*fromUtf8)(const std::string &utf8);
    std::size_t (*cells)(const std::string &utf8);
    // Whether the code page holds every character of the UTF-8 text: converted to it and back, the
    // text comes back unchanged. Null: it holds every character.
    bool (*holds)(const std::string &utf8);
};

// Whether the codec holds every character of the text (plain ASCII always).
bool Holds(const Codec &codec, const std::string &utf8);

// Text of the console's code page as UTF-8; false when the round trip does not give the same bytes
// back (bytes that are no character of the code page), for then the UTF-8 is not what was typed.
bool ToUtf8Exact(const Codec &codec, const std::string &console, std::string &utf8);

// The length of the UTF-8 character at i of the text, with its code point; 0 when the bytes there are
// not one (a stray byte, a cut or overlong sequence, a surrogate).
std::size_t Utf8Char(const std::string &s, std::size_t i, unsigned &codePoint);

// How a database's SQL writes characters by their numbers, for a text the code page cannot show:
// SQLite's char(321, 378); on a database server chr(321) || chr(378), as PostgreSQL reads it.
enum class CharSpelling { SqliteChar, ServerChr };

// The text as an SQL expression that the database reads back as the same text, written in characters
// the code page holds: runs of such characters (control characters aside) in single quotes, a quote
// doubled; every other character by its number (char(321, 378)); bytes that are not UTF-8 as
// CAST(X'FF' AS TEXT). It begins with a quote ('' when the text's first character is written by
// number), so it is never taken for a text shown as it is: '' || char(321) || 'ód' || char(378).
std::string SqlCharsForm(const std::string &utf8, const Codec &codec, CharSpelling spelling);

// A line for a pane: each character the code page cannot hold written as <U+0141>, each byte that is
// not UTF-8 as <0xFF> (no file name holds < or >); the line itself when the code page holds it (or
// the codec says nothing of what it holds).
std::string HeldLine(const std::string &utf8, const Codec &codec);

// The text in the console's code page as a line or a box shows it: HeldLine's form, converted.
std::string ConsoleText(const std::string &utf8, const Codec &codec);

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

// A value written as SQL (SqlCharsForm) takes more cells than its text: it is cut at this many times
// the cells of one shown as it is, so that a short value shows whole.
constexpr std::size_t kSqlFormTimes = 4;

// A text value as a result shows it: as it is or quoted (NeedsQuotes), cut to maxCells cells with
// "..." when longer; or, when it holds a character that the code page cannot show, as SQL that reads
// back as it (SqlCharsForm), cut to kSqlFormTimes * maxCells cells. Only the start of a long text is
// looked at for the cut.
std::string ShownText(const char *text, std::size_t size, std::size_t maxCells, const Codec &codec,
                      CharSpelling spelling);

// A name (of a column, a table) as shown: as it is, unless it holds a control character: then quoted;
// one that holds a character the code page cannot show as SQL that reads back as it (SqlCharsForm).
std::string ShownName(const std::string &utf8, const Codec &codec, CharSpelling spelling);

// The text cut to at most maxCells cells, ending in "..." when it was cut; cut at a character.
std::string CutToCells(const std::string &utf8, std::size_t maxCells, const Codec &codec);

// X'..' of the bytes, cut to maxCells cells with "..." before the closing quote.
std::string BlobText(const void *data, std::size_t size, std::size_t maxCells);

} // namespace kovsql
