// SQL as the engine reads it before any back end does: white space, comments, quoted strings and
// names, and the words of a statement. One lexer for every rule that looks at a statement's words.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace kovsql {

// The white space of SQL.
bool IsSqlSpace(char c);
// A byte of an identifier or keyword (every byte of a multi-byte character counts).
bool IsWordChar(char c);

// At a "--" or "/*" comment, moves i past it (to its line's end, or past "*/" or to the end of the
// text when it is not closed) and says so.
bool SkipSqlComment(const std::string &sql, std::size_t &i);

// At a quote ('...', "...", `...` or [...]), moves i past its closing quote (to the end of the text
// when it is not closed) and says so. A doubled quote inside is passed as two quotes that close and
// open again.
bool SkipSqlQuoted(const std::string &sql, std::size_t &i);

// A word of a statement as written: a keyword or bare name, a quoted string or name without its
// quotes (doubled quotes made single), or one of the characters '=' and '('.
struct SqlToken {
    std::string text;
    bool quoted = false;
};

// The tokens of a statement outside comments, up to max of them.
std::vector<SqlToken> SqlTokens(const std::string &sql, std::size_t max);

// The keywords and bare names of a statement in upper case, outside quotes and comments, up to max
// of them.
std::vector<std::string> Words(const std::string &sql, std::size_t max);

// Whether a bare word of the tokens is the word given (in upper case), in any case.
bool HasWord(const std::vector<SqlToken> &tokens, const char *upperWord);

// The text without SQL white space at either end.
std::string TrimSql(const std::string &s);

// A statement's text on one line: each line break or tab becomes one blank, so byte offsets stay.
std::string OneLine(std::string s);

} // namespace kovsql
