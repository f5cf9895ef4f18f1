// The engine's one SQL lexer: comments, quotes and words.
#include "core/sql_text.h"

#include "core/text.h"

#include <algorithm>
#include <utility>

namespace kovsql {

// Reads SQL byte by byte without parsing it, so that words inside comments or quotes are not
// mistaken for keywords. The two skip functions share one contract: they move the caller's index
// past what begins there and return true, or return false and leave it alone. Scan builds on them
// to collect tokens, and the token and word lists are two settings of that one scan. An unclosed
// comment or quote runs to the end of the text instead of failing.
bool IsSqlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool IsWordChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
}

bool SkipSqlComment(const std::string &sql, std::size_t &i) {
    const std::size_t n = sql.size();
    if (i + 1 >= n) {
        return false;
    }
    if (sql[i] == '-' && sql[i + 1] == '-') {
        // The index stops on the line break, not after it, so a caller that tracks lines, such as
        // SplitAtSaveLines, still sees the line end.
        const std::size_t end = sql.find('\n', i);
        i = end == std::string::npos ? n : end;
        return true;
    }
    if (sql[i] == '/' && sql[i + 1] == '*') {
        const std::size_t end = sql.find("*/", i + 2);
        i = end == std::string::npos ? n : end + 2;
        return true;
    }
    return false;
}

namespace {

char ClosingQuote(char c) {
    switch (c) {
    case '\'':
    case '"':
    case '`':
        return c;
    case '[':
        return ']';
    default:
        return 0;
    }
}

} // namespace

bool SkipSqlQuoted(const std::string &sql, std::size_t &i) {
    if (i >= sql.size()) {
        return false;
    }
    const char close = ClosingQuote(sql[i]);
    if (close == 0) {
        return false;
    }
    const std::size_t end = sql.find(close, i + 1);
    i = end == std::string::npos ? sql.size() : end + 1;
    return true;
}

namespace {

// The lexer behind SqlTokens and Words: the tokens up to max of them, or with bareOnly only the
// keywords and bare names (quoted ones passed over), in both cases outside comments.
std::vector<SqlToken> Scan(const std::string &sql, std::size_t max, bool bareOnly) {
    std::vector<SqlToken> tokens;
    std::size_t i = 0;
    const std::size_t n = sql.size();
    while (i < n && tokens.size() < max) {
        const char c = sql[i];
        // When neither skip applies, i has not moved and c is still the byte at i. With bareOnly,
        // quoted text is used up here and never reaches the quote branch below.
        if (SkipSqlComment(sql, i) || (bareOnly && SkipSqlQuoted(sql, i))) {
            continue;
        }
        const char close = ClosingQuote(c);
        if (close != 0) {
            SqlToken token{std::string(), true};
            for (++i; i < n; ++i) {
                if (sql[i] == close) {
                    // A doubled quote stands for one and the token goes on: 'it''s' gives it's. A
                    // ']' has no such doubling, so the first one ends the name.
                    if (close != ']' && i + 1 < n && sql[i + 1] == close) {
                        ++i;
                    } else {
                        ++i;
                        break;
                    }
                }
                token.text += sql[i];
            }
            tokens.push_back(token);
        } else if (IsWordChar(c)) {
            const std::size_t start = i;
            while (i < n && IsWordChar(sql[i])) {
                ++i;
            }
            tokens.push_back({sql.substr(start, i - start), false});
        } else if (!bareOnly && (c == '=' || c == '(')) {
            tokens.push_back({std::string(1, c), false});
            ++i;
        } else {
            // Other bytes, such as blanks, commas and operators, give no token but still separate
            // words: a.b gives a and b.
            ++i;
        }
    }
    return tokens;
}

} // namespace

std::vector<SqlToken> SqlTokens(const std::string &sql, std::size_t max) {
    return Scan(sql, max, false);
}

std::vector<std::string> Words(const std::string &sql, std::size_t max) {
    std::vector<std::string> words;
    for (SqlToken &t : Scan(sql, max, true)) {
        words.push_back(Upper(std::move(t.text)));
    }
    return words;
}

bool HasWord(const std::vector<SqlToken> &tokens, const char *upperWord) {
    return std::any_of(tokens.begin(), tokens.end(),
                       [upperWord](const SqlToken &t) { return !t.quoted && Upper(t.text) == upperWord; });
}

std::string TrimSql(const std::string &s) {
    std::size_t b = 0;
    std::size_t e = s.size();
    TrimRange(s, IsSqlSpace, b, e);
    return s.substr(b, e - b);
}

std::string OneLine(std::string s) {
    for (char &c : s) {
        if (c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\v') {
            c = ' ';
        }
    }
    return s;
}

} // namespace kovsql
