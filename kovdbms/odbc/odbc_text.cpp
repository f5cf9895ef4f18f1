// The ODBC back end's rules that need no driver.
#include "odbc/odbc_text.h"

#include "core/sql_text.h"
#include "core/text.h"

#include <algorithm>

namespace kovsql {
namespace odbc {

namespace {

// SQL data types of ODBC (sql.h, sqlext.h, sqlucode.h); the back end checks them against the headers.
enum : int {
    kSqlChar = 1,
    kSqlNumeric = 2,
    kSqlDecimal = 3,
    kSqlInteger = 4,
    kSqlSmallint = 5,
    kSqlFloat = 6,
    kSqlReal = 7,
    kSqlDouble = 8,
    kSqlVarchar = 12,
    kSqlBinary = -2,
    kSqlVarbinary = -3,
    kSqlLongvarbinary = -4,
    kSqlBigint = -5,
    kSqlTinyint = -6,
    kSqlBit = -7,
    kSqlWchar = -8,
    kSqlWvarchar = -9,
};

// The text of the connection string from begin to end, past blanks at both ends.
std::string Trimmed(const std::string &s, std::size_t begin, std::size_t end) {
    TrimRange(s, IsBlank, begin, end);
    return s.substr(begin, end - begin);
}

// Just past the block comment that begins at i; they nest, as in PostgreSQL.
std::size_t PastBlockComment(const std::string &t, std::size_t i) {
    int depth = 1;
    i += 2;
    while (i < t.size() && depth > 0) {
        if (t.compare(i, 2, "/*") == 0) {
            ++depth;
            i += 2;
        } else if (t.compare(i, 2, "*/") == 0) {
            --depth;
            i += 2;
        } else {
            ++i;
        }
    }
    return i;
}

} // namespace

bool ConnectionStringFromTail(const char *tail, std::string &connection) {
    const std::string text = TailText(tail);
    const std::string head = Upper(text.substr(0, 8));
    for (const char *key : {"DSN=", "DRIVER=", "FILEDSN="}) {
        if (head.compare(0, std::char_traits<char>::length(key), key) == 0) {
            connection = text;
            return true;
        }
    }
    return false;
}

bool IsSecretKey(const std::string &key) {
    const std::string k = Upper(key);
    if (k == "PWD" || k == "PW" || k == "PASS") {
        return true;
    }
    for (const char *part : {"PASSWORD", "PASSWD", "PWD", "SECRET", "TOKEN"}) {
        if (k.find(part) != std::string::npos) {
            return true;
        }
    }
    return false;
}

std::string MaskSecrets(const std::string &c) {
    std::string out;
    std::size_t i = 0;
    while (i < c.size()) {
        const std::size_t eq = c.find('=', i);
        const std::size_t semi = c.find(';', i);
        if (eq == std::string::npos || (semi != std::string::npos && semi < eq)) {
            // A part without a value: as given, up to its ';'.
            const std::size_t stop = semi == std::string::npos ? c.size() : semi + 1;
            out += c.substr(i, stop - i);
            i = stop;
            continue;
        }
        const bool secret = IsSecretKey(Trimmed(c, i, eq));
        out += c.substr(i, eq + 1 - i);
        std::size_t v = eq + 1;
        while (v < c.size() && IsBlank(c[v])) {
            ++v;
        }
        std::size_t stop = 0; // where the value ends (its ';' not included)
        if (v < c.size() && c[v] == '{') {
            std::size_t k = v + 1;
            stop = std::string::npos;
            while (k < c.size()) {
                if (c[k] == '}' && k + 1 < c.size() && c[k + 1] == '}') {
                    k += 2;
                } else if (c[k] == '}') {
                    stop = c.find(';', k + 1);
                    break;
                } else {
                    ++k;
                }
            }
            if (k >= c.size()) {
                // An unclosed brace: everything after it may be the secret.
                out += secret ? "***" : c.substr(eq + 1);
                return out;
            }
        } else {
            stop = c.find(';', v);
        }
        if (stop == std::string::npos) {
            stop = c.size();
        }
        out += secret ? std::string("***") : c.substr(eq + 1, stop - eq - 1);
        if (stop < c.size()) {
            out += ';';
        }
        i = stop + 1;
    }
    return out;
}

std::size_t StatementEnd(const std::string &t, std::size_t pos) {
    std::size_t i = pos;
    const std::size_t n = t.size();
    while (i < n) {
        const char c = t[i];
        if (c == ';') {
            return i + 1;
        }
        if (c == '\'' || c == '"') {
            // A doubled quote inside is part of the text; the loop passes over it as two quotes.
            const std::size_t close = t.find(c, i + 1);
            i = close == std::string::npos ? n : close + 1;
        } else if (c == '-' && i + 1 < n && t[i + 1] == '-') {
            const std::size_t eol = t.find('\n', i);
            i = eol == std::string::npos ? n : eol + 1;
        } else if (c == '/' && i + 1 < n && t[i + 1] == '*') {
            i = PastBlockComment(t, i);
        } else if (c == '$' && (i == pos || !IsWordChar(t[i - 1]))) {
            // $tag$ ... $tag$, the tag empty or an identifier that does not begin with a digit.
            std::size_t k = i + 1;
            while (k < n && IsWordChar(t[k]) && !(k == i + 1 && t[k] >= '0' && t[k] <= '9')) {
                ++k;
            }
            if (k < n && t[k] == '$') {
                const std::string tag = t.substr(i, k + 1 - i);
                const std::size_t close = t.find(tag, k + 1);
                i = close == std::string::npos ? n : close + tag.size();
            } else {
                ++i;
            }
        } else {
            ++i;
        }
    }
    return n;
}

bool OnlyComments(const std::string &t) {
    std::size_t i = 0;
    while (i < t.size()) {
        if (IsSqlSpace(t[i])) {
            ++i;
        } else if (t.compare(i, 2, "--") == 0) {
            const std::size_t eol = t.find('\n', i);
            i = eol == std::string::npos ? t.size() : eol + 1;
        } else if (t.compare(i, 2, "/*") == 0) {
            i = PastBlockComment(t, i);
        } else {
            return false;
        }
    }
    return true;
}

StatementKind KindOfStatement(const std::string &sql) {
    const std::vector<std::string> words = Words(sql, 64);
    const std::string verb = words.empty() ? "" : words[0];
    const auto has = [&words](const char *w) {
        return std::find(words.begin(), words.end(), w) != words.end();
    };
    if (verb == "COMMIT" || verb == "END") {
        return StatementKind::Save;
    }
    if ((verb == "ROLLBACK" && !has("TO")) || verb == "ABORT") {
        return StatementKind::Discard;
    }
    if (verb == "BEGIN" || (verb == "START" && words.size() > 1 && words[1] == "TRANSACTION")) {
        return StatementKind::Begin;
    }
    if (verb == "INSERT" || verb == "UPDATE" || verb == "DELETE" || verb == "MERGE") {
        return StatementKind::Rows;
    }
    if (verb == "WITH") {
        return has("INSERT") || has("UPDATE") || has("DELETE") || has("MERGE") ? StatementKind::Rows
                                                                               : StatementKind::Read;
    }
    if (verb == "SELECT") {
        return has("INTO") ? StatementKind::Other : StatementKind::Read;
    }
    if (verb == "VALUES" || verb == "TABLE" || verb == "SHOW" || verb == "FETCH" ||
        (verb == "EXPLAIN" && !has("ANALYZE"))) {
        return StatementKind::Read;
    }
    return StatementKind::Other;
}

namespace {

// The first words of a statement as written, outside comments; a quoted name is one word without its
// quotes, any other character that is no word's is skipped.
std::vector<std::string> WordsAsWritten(const std::string &t, std::size_t max) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < t.size() && words.size() < max) {
        if (t.compare(i, 2, "--") == 0) {
            const std::size_t eol = t.find('\n', i);
            i = eol == std::string::npos ? t.size() : eol + 1;
        } else if (t.compare(i, 2, "/*") == 0) {
            i = PastBlockComment(t, i);
        } else if (t[i] == '"') {
            std::string word;
            for (++i; i < t.size(); ++i) {
                if (t[i] == '"' && !(i + 1 < t.size() && t[i + 1] == '"')) {
                    ++i;
                    break;
                }
                if (t[i] == '"') {
                    ++i;
                }
                word += t[i];
            }
            words.push_back(word);
        } else if (IsWordChar(t[i])) {
            const std::size_t b = i;
            while (i < t.size() && IsWordChar(t[i])) {
                ++i;
            }
            words.push_back(t.substr(b, i - b));
        } else {
            ++i;
        }
    }
    return words;
}

} // namespace

SavepointStep SavepointOf(const std::string &sql, std::string &name) {
    const std::vector<std::string> words = WordsAsWritten(sql, 6);
    name.clear();
    if (words.empty()) {
        return SavepointStep::None;
    }
    const std::string verb = Upper(words[0]);
    std::size_t at = 1;
    SavepointStep step = SavepointStep::None;
    if (verb == "SAVEPOINT") {
        step = SavepointStep::Place;
    } else if (verb == "RELEASE") {
        step = SavepointStep::Release;
    } else if (verb == "ROLLBACK") {
        if (at < words.size() && (Upper(words[at]) == "WORK" || Upper(words[at]) == "TRANSACTION")) {
            ++at;
        }
        if (at >= words.size() || Upper(words[at]) != "TO") {
            return SavepointStep::None;
        }
        ++at;
        step = SavepointStep::RollbackTo;
    } else {
        return SavepointStep::None;
    }
    if (step != SavepointStep::Place && at + 1 < words.size() && Upper(words[at]) == "SAVEPOINT") {
        ++at;
    }
    if (at >= words.size()) {
        return SavepointStep::None;
    }
    name = words[at];
    return step;
}

SavepointSql CommandSavepointSql(const std::string &dbmsName, const std::string &name) {
    if (Upper(dbmsName).find("SQL SERVER") != std::string::npos) {
        return {"SAVE TRANSACTION " + name, "ROLLBACK TRANSACTION " + name, ""};
    }
    return {"SAVEPOINT " + name, "ROLLBACK TO SAVEPOINT " + name, "RELEASE SAVEPOINT " + name};
}

ValueKind KindOfSqlType(int t) {
    switch (t) {
    case kSqlNumeric:
    case kSqlDecimal:
    case kSqlInteger:
    case kSqlSmallint:
    case kSqlFloat:
    case kSqlReal:
    case kSqlDouble:
    case kSqlBigint:
    case kSqlTinyint:
    case kSqlBit:
        return ValueKind::Number;
    case kSqlBinary:
    case kSqlVarbinary:
    case kSqlLongvarbinary:
        return ValueKind::Binary;
    default:
        return ValueKind::Text;
    }
}

std::string ColumnLine(const std::string &name, const std::string &typeName, int sqlType, long long size,
                       int scale, bool notNull, const std::string &defaultValue) {
    std::string line = name + " " + typeName;
    const bool sized = sqlType == kSqlChar || sqlType == kSqlVarchar || sqlType == kSqlWchar ||
                       sqlType == kSqlWvarchar || sqlType == kSqlBinary || sqlType == kSqlVarbinary;
    if (sized && size > 0) {
        line += "(" + std::to_string(size) + ")";
    } else if ((sqlType == kSqlNumeric || sqlType == kSqlDecimal) && size > 0) {
        line += "(" + std::to_string(size) + "," + std::to_string(scale) + ")";
    }
    if (notNull) {
        line += " NOT NULL";
    }
    if (!defaultValue.empty()) {
        line += " DEFAULT " + defaultValue;
    }
    return line;
}

std::vector<std::string> DiagnosticLines(const std::vector<Diagnostic> &records, const char *prefix) {
    std::vector<std::string> lines;
    for (const Diagnostic &d : records) {
        std::string head = std::string(prefix) + " " + d.state + ":";
        std::size_t b = 0;
        bool first = true;
        while (b <= d.message.size()) {
            std::size_t e = d.message.find('\n', b);
            if (e == std::string::npos) {
                e = d.message.size();
            }
            std::string part = TrimSql(d.message.substr(b, e - b));
            if (!part.empty() || (first && e == d.message.size())) {
                lines.push_back(first ? head + (part.empty() ? "" : " " + part) : "  " + part);
                first = false;
            }
            b = e + 1;
        }
    }
    return lines;
}

bool ConnectionLost(const std::vector<Diagnostic> &records) {
    return std::any_of(records.begin(), records.end(),
                       [](const Diagnostic &d) { return d.state.compare(0, 2, "08") == 0; });
}

bool NoSuchSavepoint(const std::vector<Diagnostic> &records) {
    return std::any_of(records.begin(), records.end(),
                       [](const Diagnostic &d) { return d.state == "3B001"; });
}

bool Cancelled(const std::vector<Diagnostic> &records) {
    return std::any_of(records.begin(), records.end(),
                       [](const Diagnostic &d) { return d.state == "HY008" || d.state == "57014"; });
}

} // namespace odbc
} // namespace kovsql
