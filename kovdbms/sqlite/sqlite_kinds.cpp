// What a statement of the user's is, as SQLite's side of the transaction behind SAVE needs to know it:
// the pragma it sets, the file that ATTACH names.
#include "core/sql_text.h"
#include "sqlite/sqlite_connection.h"

#include <algorithm>

namespace kovsql {
namespace lite {

// A pragma that sets something SQLite ignores (or refuses) inside a transaction: its name, else empty.
std::string TransactionFreePragma(const std::vector<SqlToken> &tokens) {
    for (std::size_t i = 1; i < tokens.size() && i <= 3; ++i) {
        const std::string name = Upper(tokens[i].text);
        if ((name == "FOREIGN_KEYS" || name == "JOURNAL_MODE") && i + 1 < tokens.size() &&
            (tokens[i + 1].text == "=" || tokens[i + 1].text == "(")) {
            return name;
        }
    }
    return std::string();
}

// PRAGMA journal_mode = MEMORY or OFF: without a journal on disk a failed statement or a crash in a
// save can leave the file damaged.
std::string UnsafeJournalMode(const std::vector<SqlToken> &tokens) {
    for (std::size_t i = 1; i + 2 < tokens.size() && i <= 3; ++i) {
        if (Upper(tokens[i].text) == "JOURNAL_MODE" &&
            (tokens[i + 1].text == "=" || tokens[i + 1].text == "(")) {
            const std::string mode = Upper(tokens[i + 2].text);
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
bool WritingPragma(const std::vector<SqlToken> &tokens) {
    static const char *const kWriting[] = {"USER_VERSION", "APPLICATION_ID", "SCHEMA_VERSION",
                                           "INCREMENTAL_VACUUM", "OPTIMIZE"};
    for (std::size_t i = 1; i < tokens.size() && i <= 3; ++i) {
        for (const char *name : kWriting) {
            if (Upper(tokens[i].text) == name) {
                return true;
            }
        }
    }
    return false;
}

} // namespace lite
} // namespace kovsql
