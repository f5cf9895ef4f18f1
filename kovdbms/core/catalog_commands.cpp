// .tables, .schema and .indexes: the open database's catalog, read through its back end.
#include "core/backend.h"
#include "core/core_commands.h"
#include "core/dot_commands.h"
#include "core/echo.h"

namespace kovsql {

namespace {

void WriteList(Session &s, const std::vector<std::string> &values, const char *none) {
    if (values.empty()) {
        Out(s, none);
    }
    for (const std::string &v : values) {
        Out(s, ShownName(v, s.panes.codec, SpellingOf(s)));
    }
}

// A line of a CREATE statement as .schema shows it: as it is, so that the text runs again; a tab stays
// a tab, other control characters (a line has no line break) are written as \xHH.
std::string SchemaLine(const std::string &utf8) {
    std::string r;
    for (char c : utf8) {
        r += c == '\t' ? std::string(1, c) : EscapeControls(std::string(1, c));
    }
    return r;
}

std::string Argument(const std::vector<std::string> &words) {
    return words.size() > 1 ? words[1] : std::string();
}

} // namespace

bool TablesCommand(Session &s, const std::vector<std::string> &words, Tally &) {
    std::vector<std::string> names;
    if (!s.connection->backend->tables(s, Argument(words), names)) {
        return false;
    }
    WriteList(s, names, "(no tables)");
    return true;
}

bool IndexesCommand(Session &s, const std::vector<std::string> &words, Tally &) {
    std::vector<std::string> names;
    if (!s.connection->backend->indexes(s, Argument(words), names)) {
        return false;
    }
    WriteList(s, names, "(no indexes)");
    return true;
}

bool SchemaCommand(Session &s, const std::vector<std::string> &words, Tally &) {
    std::vector<std::string> statements;
    if (!s.connection->backend->schema(s, Argument(words), statements)) {
        return false;
    }
    if (statements.empty()) {
        Out(s, words.size() > 1 ? "(nothing named " + words[1] + ")" : "(no tables)");
    }
    for (const std::string &statement : statements) {
        const std::string sql = ShownStatement(statement, s.panes.codec, SpellingOf(s));
        std::size_t b = 0;
        while (b <= sql.size()) {
            std::size_t e = sql.find('\n', b);
            if (e == std::string::npos) {
                e = sql.size();
            }
            std::string part = sql.substr(b, e - b);
            if (!part.empty() && part.back() == '\r') {
                part.pop_back();
            }
            Out(s, SchemaLine(part));
            b = e + 1;
        }
    }
    return true;
}

} // namespace kovsql
