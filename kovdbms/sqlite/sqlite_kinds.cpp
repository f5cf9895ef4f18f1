// What a statement of the user's is, as the transaction behind SAVE needs to know it: its words and
// names, the savepoint it names, the pragma it sets, the file that ATTACH names.
#include "sqlite_internal.h"

#include <algorithm>

namespace kovsql {
namespace lite {

// The words and names of a statement as written, outside comments, up to max of them: a quoted name or
// string without its quotes (doubled quotes made single), '=' and '(' as tokens of their own.
std::vector<std::string> Tokens(const std::string &sql, std::size_t max) {
    std::vector<std::string> tokens;
    std::size_t i = 0;
    const std::size_t n = sql.size();
    while (i < n && tokens.size() < max) {
        const char c = sql[i];
        if (SkipSqlComment(sql, i)) {
            continue;
        }
        if (c == '\'' || c == '"' || c == '`' || c == '[') {
            const char close = c == '[' ? ']' : c;
            std::string token;
            for (++i; i < n; ++i) {
                if (sql[i] == close) {
                    if (close != ']' && i + 1 < n && sql[i + 1] == close) {
                        ++i;
                    } else {
                        ++i;
                        break;
                    }
                }
                token += sql[i];
            }
            tokens.push_back(token);
        } else if (IsWordChar(c)) {
            const std::size_t start = i;
            while (i < n && IsWordChar(sql[i])) {
                ++i;
            }
            tokens.push_back(sql.substr(start, i - start));
        } else if (c == '=' || c == '(') {
            tokens.push_back(std::string(1, c));
            ++i;
        } else {
            ++i;
        }
    }
    return tokens;
}

bool Has(const std::vector<std::string> &tokens, const char *word) {
    return std::any_of(tokens.begin(), tokens.end(),
                       [word](const std::string &t) { return Upper(t) == word; });
}

// The savepoint that a SAVEPOINT, RELEASE or ROLLBACK TO statement names: the token after its keywords.
std::string SavepointName(const std::vector<std::string> &tokens) {
    std::size_t i = 1;
    if (Upper(tokens[0]) == "ROLLBACK") {
        while (i < tokens.size() && Upper(tokens[i]) != "TO") {
            ++i;
        }
        ++i;
    }
    if (i < tokens.size() && Upper(tokens[i]) == "SAVEPOINT" && i + 1 < tokens.size()) {
        ++i;
    }
    return i < tokens.size() ? tokens[i] : std::string();
}

// A pragma that sets something SQLite ignores (or refuses) inside a transaction: its name, else empty.
std::string TransactionFreePragma(const std::vector<std::string> &tokens) {
    for (std::size_t i = 1; i < tokens.size() && i <= 3; ++i) {
        const std::string name = Upper(tokens[i]);
        if ((name == "FOREIGN_KEYS" || name == "JOURNAL_MODE") && i + 1 < tokens.size() &&
            (tokens[i + 1] == "=" || tokens[i + 1] == "(")) {
            return name;
        }
    }
    return std::string();
}

// PRAGMA journal_mode = MEMORY or OFF: without a journal on disk a failed statement or a crash in a
// save can leave the file damaged.
std::string UnsafeJournalMode(const std::vector<std::string> &tokens) {
    for (std::size_t i = 1; i + 2 < tokens.size() && i <= 3; ++i) {
        if (Upper(tokens[i]) == "JOURNAL_MODE" && (tokens[i + 1] == "=" || tokens[i + 1] == "(")) {
            const std::string mode = Upper(tokens[i + 2]);
            return mode == "MEMORY" || mode == "OFF" ? mode : std::string();
        }
    }
    return std::string();
}

// The file that ATTACH names when it is written as a string or a bare name; empty for an expression.
std::string AttachedName(const std::string &sql) {
    std::size_t i = 0;
    const auto skip = [&]() {
        while (i < sql.size() && IsSqlSpace(sql[i])) {
            ++i;
        }
    };
    const auto word = [&]() {
        const std::size_t start = i;
        while (i < sql.size() && IsWordChar(sql[i])) {
            ++i;
        }
        return sql.substr(start, i - start);
    };
    skip();
    word(); // ATTACH
    skip();
    const std::size_t afterAttach = i;
    if (Upper(word()) != "DATABASE") {
        i = afterAttach;
    }
    skip();
    if (i < sql.size() && (sql[i] == '\'' || sql[i] == '"')) {
        const char quote = sql[i];
        std::string name;
        for (++i; i < sql.size(); ++i) {
            if (sql[i] == quote) {
                if (i + 1 < sql.size() && sql[i + 1] == quote) {
                    ++i;
                } else {
                    return name;
                }
            }
            name += sql[i];
        }
        return std::string();
    }
    return word();
}

// A pragma that writes to the database file inside the transaction, so that SAVE has it to save.
bool WritingPragma(const std::vector<std::string> &tokens) {
    static const char *const kWriting[] = {"USER_VERSION", "APPLICATION_ID", "SCHEMA_VERSION",
                                           "INCREMENTAL_VACUUM", "OPTIMIZE"};
    for (std::size_t i = 1; i < tokens.size() && i <= 3; ++i) {
        for (const char *name : kWriting) {
            if (Upper(tokens[i]) == name) {
                return true;
            }
        }
    }
    return false;
}

} // namespace lite
} // namespace kovsql
