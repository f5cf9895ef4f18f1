// The ODBC back end's rules that need no driver.
#include "odbc/odbc_text.h"

#include "core/sql_text.h"
#include "core/text.h"

#include <algorithm>
#include <initializer_list>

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
    std::string k;
    for (char c : key) {
        if (!IsBlank(c)) {
            k += c;
        }
    }
    k = Upper(k);
    if (k == "PW" || k == "PASS") {
        return true;
    }
    for (const char *part : {"PASSWORD", "PASSWD", "PWD", "PASSPHRASE", "SECRET", "TOKEN"}) {
        if (k.find(part) != std::string::npos) {
            return true;
        }
    }
    return false;
}

namespace {

// A byte of a key inside a value (pqopt's "sslpassword", "x-api.token").
bool IsInnerKeyChar(char c) {
    return IsWordChar(c) || c == '-' || c == '.';
}

// Just past the quoted text that begins at i with its quote: a doubled quote, or one after a
// backslash, is part of it. npos when it is never closed.
std::size_t PastQuoted(const std::string &t, std::size_t i) {
    const char q = t[i];
    for (std::size_t k = i + 1; k < t.size(); ++k) {
        if (t[k] == '\\') {
            ++k;
        } else if (t[k] == q) {
            if (k + 1 < t.size() && t[k + 1] == q) {
                ++k;
            } else {
                return k + 1;
            }
        }
    }
    return std::string::npos;
}

// Just past the braced text that begins at i with its '{': "}}" is a '}' inside it. npos when it is
// never closed.
std::size_t PastBraced(const std::string &t, std::size_t i) {
    for (std::size_t k = i + 1; k < t.size(); ++k) {
        if (t[k] == '}') {
            if (k + 1 < t.size() && t[k + 1] == '}') {
                ++k;
            } else {
                return k + 1;
            }
        }
    }
    return std::string::npos;
}

// Just past a value that runs to a blank or a lone '}' (the end of the braces it stands in).
std::size_t PastBare(const std::string &t, std::size_t i) {
    while (i < t.size() && !IsBlank(t[i])) {
        if (t[i] == '}') {
            if (i + 1 < t.size() && t[i + 1] == '}') {
                ++i;
            } else {
                break;
            }
        }
        ++i;
    }
    return i;
}

// The text of a value with the value of every key=value pair inside it whose key names a secret
// written as ***: pairs apart by blanks or anything else (libpq's "password=x sslpassword='y z'",
// "a=b;PWD=c"), at any depth. A pair's value is quoted ('...' or "..."), braced, or runs to a blank
// or the closing brace, ';' and ',' included, as libpq reads it; an unclosed quote or brace of a
// secret's value hides the rest. The value of any other key is looked through the same way, down to
// a depth of 8; a value deeper than that which holds a '=' is hidden whole.
std::string MaskNested(const std::string &t, int depth = 0) {
    if (depth > 8) {
        return t.find('=') == std::string::npos ? t : "***";
    }
    std::string out;
    std::size_t i = 0;
    while (i < t.size()) {
        if (!IsInnerKeyChar(t[i])) {
            out += t[i++];
            continue;
        }
        const std::size_t keyBegin = i;
        while (i < t.size() && IsInnerKeyChar(t[i])) {
            ++i;
        }
        const std::string key = t.substr(keyBegin, i - keyBegin);
        std::size_t eq = i;
        while (eq < t.size() && IsBlank(t[eq])) {
            ++eq;
        }
        out += key;
        if (eq >= t.size() || t[eq] != '=') {
            continue;
        }
        std::size_t v = eq + 1;
        while (v < t.size() && IsBlank(t[v])) {
            ++v;
        }
        out += t.substr(i, v - i);
        const bool quoted = v < t.size() && (t[v] == '\'' || t[v] == '"');
        const bool braced = v < t.size() && t[v] == '{';
        std::size_t end = quoted ? PastQuoted(t, v) : braced ? PastBraced(t, v) : PastBare(t, v);
        if (end == std::string::npos) {
            end = t.size();
        }
        if (IsSecretKey(key) && end > v && t[v] == '{' && t[end - 1] == '}') {
            // The braces stay, so that the text around them reads the same.
            out += "{***}";
        } else if (IsSecretKey(key)) {
            // What sticks to a quoted secret is taken for part of it.
            out += "***";
            end = PastBare(t, end);
        } else if (end > v && (t[v] == '\'' || t[v] == '"')) {
            out += t.substr(v, end - v);
        } else {
            out += MaskNested(t.substr(v, end - v), depth + 1);
        }
        i = end;
    }
    return out;
}

} // namespace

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
        // A value in braces or quotes runs past the ';' inside it, then to the next ';'.
        std::size_t closed = v;
        if (v < c.size() && c[v] == '{') {
            closed = PastBraced(c, v);
        } else if (v < c.size() && (c[v] == '"' || c[v] == '\'')) {
            closed = PastQuoted(c, v);
        }
        if (closed == std::string::npos) {
            // Never closed: everything after it may be the value, secrets and all.
            out += secret ? std::string("***") : MaskNested(c.substr(eq + 1));
            return out;
        }
        std::size_t stop = c.find(';', closed);
        if (stop == std::string::npos) {
            stop = c.size();
        }
        out += secret ? std::string("***") : MaskNested(c.substr(eq + 1, stop - eq - 1));
        if (stop < c.size()) {
            out += ';';
        }
        i = stop + 1;
    }
    return out;
}

namespace {

// A key=value part of a connection string: where its key and its value lie.
struct ConnectionPart {
    std::size_t keyBegin, keyEnd, valueBegin, valueEnd;
};

// The parts of a connection string as drivers split it: at ';' outside braces and quotes.
std::vector<ConnectionPart> ConnectionParts(const std::string &c) {
    std::vector<ConnectionPart> parts;
    std::size_t i = 0;
    while (i < c.size()) {
        const std::size_t eq = c.find('=', i);
        const std::size_t semi = c.find(';', i);
        if (eq == std::string::npos || (semi != std::string::npos && semi < eq)) {
            i = semi == std::string::npos ? c.size() : semi + 1;
            continue;
        }
        std::size_t v = eq + 1;
        while (v < c.size() && IsBlank(c[v])) {
            ++v;
        }
        std::size_t closed = v;
        if (v < c.size() && c[v] == '{') {
            closed = PastBraced(c, v);
        } else if (v < c.size() && (c[v] == '"' || c[v] == '\'')) {
            closed = PastQuoted(c, v);
        }
        std::size_t stop = closed == std::string::npos ? std::string::npos : c.find(';', closed);
        if (stop == std::string::npos) {
            stop = c.size();
        }
        parts.push_back({i, eq, v, stop});
        i = stop + 1;
    }
    return parts;
}

bool SameKey(const std::string &c, const ConnectionPart &p, const std::string &key) {
    return Upper(Trimmed(c, p.keyBegin, p.keyEnd)) == Upper(key);
}

bool ContainsWord(const std::string &text, const char *word) {
    return Upper(text).find(word) != std::string::npos;
}

} // namespace

const char *const kPsqlodbcOptions = "Protocol=7.4-0;UseDeclareFetch=0";

std::string ConnectionValue(const std::string &c, const std::string &key) {
    std::string value;
    for (const ConnectionPart &p : ConnectionParts(c)) {
        if (!SameKey(c, p, key)) {
            continue;
        }
        std::string v = Trimmed(c, p.valueBegin, p.valueEnd);
        if (v.size() >= 2 && v.front() == '{' && v.back() == '}') {
            v = v.substr(1, v.size() - 2);
            std::string unbraced;
            for (std::size_t k = 0; k < v.size(); ++k) {
                unbraced += v[k];
                if (v[k] == '}' && k + 1 < v.size() && v[k + 1] == '}') {
                    ++k;
                }
            }
            v = unbraced;
        } else if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
            v = v.substr(1, v.size() - 2);
        }
        value = v;
    }
    return value;
}

std::string WithConnectionValue(const std::string &c, const std::string &key, const std::string &value) {
    std::string written = value;
    const bool blankEnds = !value.empty() && (IsBlank(value.front()) || IsBlank(value.back()));
    const bool quoted = !value.empty() && (value.front() == '"' || value.front() == '\'');
    if (value.find_first_of(";{}") != std::string::npos || blankEnds || quoted) {
        written = "{";
        for (const char ch : value) {
            written += ch;
            if (ch == '}') {
                written += '}';
            }
        }
        written += "}";
    }
    std::string out;
    std::size_t from = 0;
    for (const ConnectionPart &p : ConnectionParts(c)) {
        if (SameKey(c, p, key)) {
            out += c.substr(from, p.valueBegin - from) + written;
            from = p.valueEnd;
        }
    }
    return out + c.substr(from);
}

std::string WithOptionsAfter(const std::string &c, const std::string &options) {
    std::string out = c;
    while (!out.empty() && IsBlank(out.back())) {
        out.pop_back();
    }
    if (!out.empty() && out.back() != ';') {
        out += ';';
    }
    return out + options;
}

bool IsPsqlodbc(const std::string &driver) {
    return ContainsWord(driver, "PSQLODBC") || ContainsWord(driver, "POSTGRES");
}

bool IsSqliteDriver(const std::string &driver) {
    return ContainsWord(driver, "SQLITE");
}

bool IsWindowsPath(const std::string &v) {
    const bool drive = v.size() >= 3 && ((v[0] >= 'A' && v[0] <= 'Z') || (v[0] >= 'a' && v[0] <= 'z')) &&
                       v[1] == ':' && (v[2] == '\\' || v[2] == '/');
    return drive || (!v.empty() && v[0] == '\\');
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
    // MariaDB's driver says HY018 (server error 1317, "Query execution was interrupted") after the
    // KILL QUERY that its SQLCancel sends; MySQL's state for that error is 70100.
    return std::any_of(records.begin(), records.end(), [](const Diagnostic &d) {
        return d.state == "HY008" || d.state == "57014" || d.state == "HY018" || d.state == "70100";
    });
}

namespace {

// The words of a statement in upper case outside quotes and comments, each with the depth of
// parentheses it stands at; a backslash before the first word is a word of its own ("\\").
struct DeepWord {
    std::string word;
    int depth;
};
std::vector<DeepWord> DeepWords(const std::string &t, std::size_t max) {
    std::vector<DeepWord> words;
    int depth = 0;
    std::size_t i = 0;
    while (i < t.size() && words.size() < max) {
        const char c = t[i];
        if (SkipSqlComment(t, i)) {
            continue;
        }
        if (c == '\'' || c == '"' || c == '`') {
            const std::size_t end = t.find(c, i + 1);
            i = end == std::string::npos ? t.size() : end + 1;
        } else if (c == '$' && (i == 0 || !IsWordChar(t[i - 1]))) {
            // $tag$ ... $tag$, passed over as StatementEnd does.
            std::size_t k = i + 1;
            while (k < t.size() && IsWordChar(t[k]) && !(k == i + 1 && t[k] >= '0' && t[k] <= '9')) {
                ++k;
            }
            if (k < t.size() && t[k] == '$') {
                const std::string tag = t.substr(i, k + 1 - i);
                const std::size_t close = t.find(tag, k + 1);
                i = close == std::string::npos ? t.size() : close + tag.size();
            } else {
                ++i;
            }
        } else if (c == '(') {
            ++depth;
            ++i;
        } else if (c == ')') {
            depth = depth > 0 ? depth - 1 : 0;
            ++i;
        } else if (c == '\\' && words.empty()) {
            words.push_back({"\\", depth});
            ++i;
        } else if (IsWordChar(c)) {
            const std::size_t b = i;
            while (i < t.size() && IsWordChar(t[i])) {
                ++i;
            }
            words.push_back({Upper(t.substr(b, i - b)), depth});
        } else {
            ++i;
        }
    }
    return words;
}

bool IsOneOf(const std::string &word, std::initializer_list<const char *> list) {
    return std::any_of(list.begin(), list.end(), [&word](const char *w) { return word == w; });
}

} // namespace

ClientCopy ClientCopyOf(const std::string &sql) {
    const std::vector<DeepWord> words = DeepWords(sql, 4096);
    if (words.empty()) {
        return ClientCopy::None;
    }
    std::size_t at = 0;
    bool psql = false;
    if (words[0].word == "\\") {
        psql = true;
        at = 1;
    }
    if (at >= words.size() || words[at].word != "COPY") {
        return ClientCopy::None;
    }
    for (std::size_t k = at + 1; k < words.size(); ++k) {
        if (words[k].depth != 0) {
            continue;
        }
        const std::string &w = words[k].word;
        const std::string next = k + 1 < words.size() ? words[k + 1].word : std::string();
        if (w == "FROM" && (psql || next == "STDIN")) {
            return psql ? ClientCopy::PsqlFrom : ClientCopy::FromStdin;
        }
        if (w == "TO" && (psql || next == "STDOUT")) {
            return psql ? ClientCopy::PsqlTo : ClientCopy::ToStdout;
        }
    }
    return psql ? ClientCopy::PsqlFrom : ClientCopy::None;
}

std::string ClientCopyAdvice(ClientCopy copy) {
    switch (copy) {
    case ClientCopy::FromStdin:
        return "COPY ... FROM STDIN waits for the client to send the rows, which this console does not do: "
               "load a CSV file with .import FILE TABLE instead.";
    case ClientCopy::ToStdout:
        return "COPY ... TO STDOUT sends the rows to the client as a stream, which this console does not "
               "take: write a query's result to a CSV file with .mode csv and .once FILE, then the query.";
    case ClientCopy::PsqlFrom:
        return "\\copy is a command of psql, not SQL: load a CSV file with .import FILE TABLE instead.";
    case ClientCopy::PsqlTo:
        return "\\copy is a command of psql, not SQL: write a query's result to a CSV file with .mode csv "
               "and .once FILE, then the query.";
    case ClientCopy::None:
        break;
    }
    return "";
}

namespace {

// MariaDB and MySQL: the statements that commit the open transaction before they run (and most of
// them after), as the servers' documentation lists them.
bool MysqlCommitsByItself(const std::vector<std::string> &w) {
    const std::string verb = w.empty() ? "" : w[0];
    const auto at = [&w](std::size_t k) { return k < w.size() ? w[k] : std::string(); };
    if (verb == "CREATE" || verb == "DROP") {
        // CREATE [OR REPLACE] [TEMPORARY] TABLE and DROP TEMPORARY TABLE leave the transaction open,
        // and so does a function of a shared library (CREATE [AGGREGATE] FUNCTION ... SONAME).
        std::size_t k = 1;
        if (at(k) == "OR" && at(k + 1) == "REPLACE") {
            k += 2;
        }
        if (at(k) == "TEMPORARY") {
            return false;
        }
        if (verb == "CREATE" && std::find(w.begin(), w.end(), "SONAME") != w.end()) {
            return false;
        }
        return true;
    }
    if (IsOneOf(verb, {"ALTER", "RENAME", "TRUNCATE", "GRANT", "REVOKE", "FLUSH", "RESET", "INSTALL",
                       "UNINSTALL", "OPTIMIZE", "REPAIR", "SHUTDOWN", "UNLOCK"})) {
        return true;
    }
    if (verb == "LOCK") {
        return at(1) == "TABLES" || at(1) == "TABLE";
    }
    if (IsOneOf(verb, {"ANALYZE", "CHECK"})) {
        // ANALYZE SELECT ... runs a query; ANALYZE TABLE and CHECK TABLE commit.
        return at(1) == "TABLE" || at(1) == "TABLES" || at(1) == "NO_WRITE_TO_BINLOG" || at(1) == "LOCAL";
    }
    if (verb == "CACHE" || (verb == "LOAD" && at(1) == "INDEX")) {
        return true;
    }
    if (verb == "BEGIN") {
        // BEGIN NOT ATOMIC ... END is a compound statement, not a transaction.
        return at(1) != "NOT";
    }
    if (verb == "START") {
        return IsOneOf(at(1), {"TRANSACTION", "SLAVE", "REPLICA", "ALL", "GROUP_REPLICATION"});
    }
    if (verb == "STOP") {
        return IsOneOf(at(1), {"SLAVE", "REPLICA", "ALL", "GROUP_REPLICATION"});
    }
    if (verb == "CHANGE") {
        return at(1) == "MASTER" || at(1) == "REPLICATION";
    }
    if (verb == "SET") {
        if (at(1) == "PASSWORD") {
            return true;
        }
        // SET [SESSION | @@[SESSION.]]autocommit = 1 | ON | TRUE commits the open transaction.
        for (std::size_t k = 1; k + 1 < w.size(); ++k) {
            if (w[k] == "AUTOCOMMIT") {
                return IsOneOf(w[k + 1], {"1", "ON", "TRUE"});
            }
        }
    }
    return false;
}

// Oracle: every statement of its data definition language commits before and after it.
bool OracleCommitsByItself(const std::vector<std::string> &w) {
    const std::string verb = w.empty() ? "" : w[0];
    return IsOneOf(verb, {"CREATE", "ALTER", "DROP", "TRUNCATE", "RENAME", "GRANT", "REVOKE", "COMMENT",
                          "ANALYZE", "AUDIT", "NOAUDIT", "PURGE", "FLASHBACK", "ASSOCIATE", "DISASSOCIATE"});
}

} // namespace

bool CommitsByItself(const std::string &dbmsName, const std::string &sql) {
    const std::string product = Upper(dbmsName);
    if (product.find("MARIADB") != std::string::npos || product.find("MYSQL") != std::string::npos) {
        return MysqlCommitsByItself(Words(sql, 64));
    }
    if (product.find("ORACLE") != std::string::npos) {
        return OracleCommitsByItself(Words(sql, 8));
    }
    return false;
}

namespace {

// PostgreSQL's internal type names (pg_type.typname) as its catalog writes them (format_type).
const char *PostgresSqlName(const std::string &name) {
    static const struct {
        const char *internal;
        const char *sql;
    } names[] = {
        {"int2", "smallint"},
        {"int4", "integer"},
        {"int8", "bigint"},
        {"float4", "real"},
        {"float8", "double precision"},
        {"bool", "boolean"},
        {"varchar", "character varying"},
        {"bpchar", "character"},
        {"char", "\"char\""},
        {"varbit", "bit varying"},
        {"timestamp", "timestamp without time zone"},
        {"timestamptz", "timestamp with time zone"},
        {"time", "time without time zone"},
        {"timetz", "time with time zone"},
    };
    for (const auto &n : names) {
        if (name == n.internal) {
            return n.sql;
        }
    }
    return nullptr;
}

// A PostgreSQL type with its modifier as psqlODBC's TYPMOD column gives it (-1 for none), as
// format_type writes it. psqlODBC gives pg_attribute.atttypmod less the 4 bytes of a length word for
// varchar, bpchar, numeric, varbit and interval (varchar(30): 30, numeric(10,2): 10 << 16 | 2), and
// atttypmod itself for the others (timestamp(3): 3, bit(5): 5).
std::string PostgresTypeText(const std::string &typeName, long long typmod) {
    std::string name = typeName;
    std::string array;
    if (name.size() > 1 && name[0] == '_') {
        name = name.substr(1);
        array = "[]";
    }
    const char *sql = PostgresSqlName(name);
    const std::string text = sql ? sql : name;
    if (typmod < 0) {
        return text + array;
    }
    std::string size;
    if (name == "varchar" || name == "bpchar" || name == "bit") {
        size = "(" + std::to_string(typmod) + ")";
    } else if (name == "varbit") {
        size = "(" + std::to_string(typmod + 4) + ")";
    } else if (name == "numeric") {
        size = "(" + std::to_string((typmod >> 16) & 0xffff) + "," +
               std::to_string(static_cast<short>(typmod & 0xffff)) + ")";
    } else if (name == "timestamp" || name == "timestamptz" || name == "time" || name == "timetz") {
        // The precision stands before "with(out) time zone".
        const std::size_t space = text.find(' ');
        const std::string p = "(" + std::to_string(typmod) + ")";
        return (space == std::string::npos ? text + p : text.substr(0, space) + p + text.substr(space)) +
               array;
    } else if (name == "interval") {
        // interval's modifier packs the fields and the precision; only a precision alone is written.
        const long long m = typmod + 4;
        const long long precision = m & 0xffff;
        if ((m >> 16) == 0x7fff && precision != 0xffff) {
            size = "(" + std::to_string(precision) + ")";
        }
    }
    return text + size + array;
}

bool IsSizedSqlType(int t) {
    return t == kSqlChar || t == kSqlVarchar || t == kSqlWchar || t == kSqlWvarchar || t == kSqlBinary ||
           t == kSqlVarbinary;
}

std::string Lower(std::string s) {
    for (char &c : s) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return s;
}

} // namespace

std::string ServerTypeText(const std::string &dbmsName, const CatalogType &type) {
    const std::string product = Upper(dbmsName);
    if (product.find("POSTGRES") != std::string::npos) {
        return PostgresTypeText(type.typeName, type.typmod);
    }
    const bool mysql =
        product.find("MARIADB") != std::string::npos || product.find("MYSQL") != std::string::npos;
    const std::string name = mysql ? Lower(type.typeName) : type.typeName;
    const std::string lower = Lower(type.typeName);
    if (type.typmod >= 0 || type.size <= 0) {
        return name;
    }
    // Types of a length or a precision that the table gives: for MariaDB and MySQL every character,
    // binary and decimal column has one.
    if (IsSizedSqlType(type.sqlType) && lower.find("text") == std::string::npos &&
        lower.find("blob") == std::string::npos && lower.find("enum") == std::string::npos &&
        lower.find("set") != 0 && lower.find("uuid") == std::string::npos && lower != "bit" &&
        lower.find("inet") == std::string::npos) {
        return name + "(" + std::to_string(type.size) + ")";
    }
    if ((type.sqlType == kSqlNumeric || type.sqlType == kSqlDecimal) && type.scale >= 0) {
        return name + "(" + std::to_string(type.size) + "," + std::to_string(type.scale) + ")";
    }
    if (mysql && lower == "bit") {
        return name + "(" + std::to_string(type.size) + ")";
    }
    return name;
}

std::string QuotedName(const std::string &dbmsName, const std::string &name) {
    const std::string product = Upper(dbmsName);
    const bool postgres = product.find("POSTGRES") != std::string::npos;
    const bool mysql =
        product.find("MARIADB") != std::string::npos || product.find("MYSQL") != std::string::npos;
    bool plain = !name.empty();
    bool digitsOnly = true;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        const bool digit = c >= '0' && c <= '9';
        const bool lower = (c >= 'a' && c <= 'z') || c == '_';
        const bool upper = c >= 'A' && c <= 'Z';
        digitsOnly = digitsOnly && digit;
        if (postgres) {
            plain = plain && (lower || (i > 0 && (digit || c == '$')));
        } else if (mysql) {
            plain = plain && (lower || upper || digit || c == '$');
        } else {
            plain = plain && (lower || upper || (i > 0 && digit));
        }
    }
    if (plain && !(mysql && digitsOnly)) {
        return name;
    }
    const char q = mysql ? '`' : '"';
    std::string out(1, q);
    for (const char c : name) {
        out += c;
        if (c == q) {
            out += q;
        }
    }
    return out + q;
}

std::string SqlString(const std::string &dbmsName, const std::string &text) {
    const std::string product = Upper(dbmsName);
    const bool backslash =
        product.find("MARIADB") != std::string::npos || product.find("MYSQL") != std::string::npos;
    std::string out = "'";
    for (const char c : text) {
        out += c;
        if (c == '\'' || (backslash && c == '\\')) {
            out += c;
        }
    }
    return out + "'";
}

bool PostgresIndexParts(const std::string &d, std::string &keys, std::string &where) {
    keys.clear();
    where.clear();
    const std::size_t usingAt = d.find(" USING ");
    if (usingAt == std::string::npos) {
        return false;
    }
    const std::size_t open = d.find('(', usingAt);
    if (open == std::string::npos) {
        return false;
    }
    // The parenthesis that closes the keys, past quoted names and strings inside them.
    int depth = 0;
    std::size_t close = std::string::npos;
    for (std::size_t i = open; i < d.size() && close == std::string::npos; ++i) {
        const char c = d[i];
        if (c == '"' || c == '\'') {
            const std::size_t end = PastQuoted(d, i);
            if (end == std::string::npos) {
                return false;
            }
            i = end - 1;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')' && --depth == 0) {
            close = i;
        }
    }
    if (close == std::string::npos) {
        return false;
    }
    keys = d.substr(open + 1, close - open - 1);
    const std::size_t whereAt = d.find(" WHERE ", close);
    if (whereAt != std::string::npos) {
        where = TrimSql(d.substr(whereAt + 7));
    }
    return true;
}

std::string CreateWord(const std::string &tableType) {
    const std::string t = Upper(TrimSql(tableType));
    if (t == "VIEW" || t == "SYSTEM VIEW" || t == "V") {
        return "VIEW";
    }
    if (t == "MATERIALIZED VIEW" || t == "M") {
        return "MATERIALIZED VIEW";
    }
    if (t == "FOREIGN TABLE" || t == "F") {
        return "FOREIGN TABLE";
    }
    if (t == "LOCAL TEMPORARY" || t == "GLOBAL TEMPORARY" || t == "TEMPORARY TABLE") {
        return "TEMPORARY TABLE";
    }
    return "TABLE";
}

namespace {

// The message without the bracketed names that drivers and driver managers put before it
// ("[unixODBC][ma-3.1.15][10.11.19-MariaDB]Table ... doesn't exist").
std::string WithoutSourcePrefix(const std::string &m) {
    std::size_t i = 0;
    while (i < m.size() && m[i] == '[') {
        const std::size_t close = m.find(']', i);
        if (close == std::string::npos) {
            break;
        }
        i = close + 1;
    }
    return m.substr(i);
}

// The severities of PostgreSQL's messages, as psqlODBC writes them before a message's text.
bool IsSeverity(const std::string &word) {
    return IsOneOf(word, {"ERROR", "FATAL", "PANIC", "WARNING", "NOTICE", "INFO", "LOG", "DEBUG", "DEBUG1",
                          "DEBUG2", "DEBUG3", "DEBUG4", "DEBUG5"});
}

// The length of "SEVERITY:" at pos when one stands there, else 0.
std::size_t SeverityAt(const std::string &m, std::size_t pos) {
    std::size_t k = pos;
    while (k < m.size() && m[k] >= 'A' && m[k] <= 'Z') {
        ++k;
    }
    while (k < m.size() && m[k] >= '0' && m[k] <= '9') {
        ++k;
    }
    if (k > pos && k < m.size() && m[k] == ':' && IsSeverity(m.substr(pos, k - pos))) {
        return k + 1 - pos;
    }
    return 0;
}

// The lines of one message: its line breaks kept, blanks at both ends of each dropped, empty lines
// left out.
std::vector<std::string> MessageLines(const std::string &m) {
    std::vector<std::string> lines;
    std::size_t b = 0;
    while (b <= m.size()) {
        std::size_t e = m.find('\n', b);
        if (e == std::string::npos) {
            e = m.size();
        }
        const std::string line = TrimSql(m.substr(b, e - b));
        if (!line.empty()) {
            lines.push_back(line);
        }
        b = e + 1;
    }
    return lines;
}

// psqlODBC's words after the server's message ("...;\nError while executing the query"): the
// message without them.
std::string WithoutDriverTail(const std::string &m) {
    for (const char *tail : {";\nError while executing the query", ";\nError while fetching the next result",
                             ";\nError while preparing parameters"}) {
        const std::size_t at = m.rfind(tail);
        if (at != std::string::npos && at + std::char_traits<char>::length(tail) == m.size()) {
            return m.substr(0, at);
        }
    }
    return m;
}

} // namespace

std::vector<std::string> ErrorLines(const std::vector<Diagnostic> &records) {
    std::vector<std::string> lines;
    for (const Diagnostic &d : records) {
        std::string m = WithoutDriverTail(WithoutSourcePrefix(d.message));
        // "ERROR: " is said by "Error" already; other severities (FATAL, PANIC) stay.
        if (m.compare(0, 6, "ERROR:") == 0) {
            m = TrimSql(m.substr(6));
        }
        std::vector<std::string> parts = MessageLines(m);
        const std::string head = "Error" + (d.state.empty() ? std::string() : " " + d.state) + ":";
        if (parts.empty()) {
            lines.push_back(head);
            continue;
        }
        lines.push_back(head + " " + parts[0]);
        for (std::size_t k = 1; k < parts.size(); ++k) {
            // DETAIL:, HINT:, CONTEXT: and the lines that follow them, each a line of its own.
            lines.push_back(parts[k]);
        }
    }
    return lines;
}

std::vector<std::string> NoticeLines(const std::vector<Diagnostic> &records) {
    std::vector<std::string> lines;
    for (const Diagnostic &d : records) {
        const std::string m = WithoutSourcePrefix(d.message);
        if (SeverityAt(m, 0) == 0) {
            // A driver's own note: its state says what kind.
            std::vector<std::string> parts = MessageLines(m);
            const std::string head = "Note" + (d.state.empty() ? std::string() : " " + d.state) + ":";
            lines.push_back(parts.empty() ? head : head + " " + parts[0]);
            for (std::size_t k = 1; k < parts.size(); ++k) {
                lines.push_back(parts[k]);
            }
            continue;
        }
        // psqlODBC joins the server's notices of one statement with ';': each begins with its severity.
        std::size_t b = 0;
        while (b < m.size()) {
            std::size_t e = b + SeverityAt(m, b);
            while (e < m.size() && !(m[e] == ';' && SeverityAt(m, e + 1) > 0)) {
                ++e;
            }
            const std::string notice = m.substr(b, e - b);
            const std::size_t sev = SeverityAt(notice, 0);
            std::vector<std::string> parts = MessageLines(notice.substr(sev));
            const std::string head = notice.substr(0, sev);
            lines.push_back(parts.empty() ? head : head + " " + parts[0]);
            for (std::size_t k = 1; k < parts.size(); ++k) {
                lines.push_back(parts[k]);
            }
            b = e + 1;
        }
    }
    return lines;
}

bool PostgresCursorQuery(const std::string &sql) {
    const std::vector<DeepWord> words = DeepWords(sql, 4096);
    if (words.empty()) {
        return false;
    }
    const std::string &verb = words[0].word;
    if (verb == "VALUES" || verb == "TABLE") {
        return true;
    }
    if (verb != "SELECT" && verb != "WITH") {
        return false;
    }
    for (const DeepWord &w : words) {
        // SELECT ... INTO makes a table; a WITH that changes rows cannot be a cursor's.
        if ((w.word == "INTO" && w.depth == 0) ||
            (verb == "WITH" && IsOneOf(w.word, {"INSERT", "UPDATE", "DELETE", "MERGE"}))) {
            return false;
        }
    }
    return true;
}

std::string PostgresTextQuery(const std::string &sql, const std::vector<bool> &asText) {
    std::string columns;
    std::string names;
    for (std::size_t i = 0; i < asText.size(); ++i) {
        const std::string c = "c" + std::to_string(i + 1);
        columns += (i > 0 ? ", " : "") + std::string("kov_q.") + c + (asText[i] ? "::text" : "");
        names += (i > 0 ? ", " : "") + c;
    }
    // The line break ends a comment that the statement may end with.
    return "SELECT " + columns + " FROM (" + sql + "\n) kov_q(" + names + ")";
}

std::string VersionQuery(const std::string &dbmsName) {
    const std::string product = Upper(dbmsName);
    if (product.find("POSTGRES") != std::string::npos) {
        return "SHOW server_version";
    }
    if (product.find("MARIADB") != std::string::npos || product.find("MYSQL") != std::string::npos) {
        return "SELECT VERSION()";
    }
    return "";
}

std::string ServerVersionText(const std::string &dbmsName, const std::string &answer,
                              const std::string &dbmsVer) {
    // The first number with a dot in the answer ("15.20 (Debian 15.20-0+deb12u1)",
    // "10.11.19-MariaDB-0+deb12u1-log"), else its first number with the letters after it ("16beta1").
    std::string first;
    for (std::size_t i = 0; i < answer.size();) {
        if (!(answer[i] >= '0' && answer[i] <= '9') || (i > 0 && IsWordChar(answer[i - 1]))) {
            ++i;
            continue;
        }
        std::size_t e = i;
        bool dotted = false;
        while (e < answer.size() &&
               ((answer[e] >= '0' && answer[e] <= '9') || (answer[e] == '.' && e + 1 < answer.size() &&
                                                           answer[e + 1] >= '0' && answer[e + 1] <= '9'))) {
            dotted = dotted || answer[e] == '.';
            ++e;
        }
        if (dotted) {
            return TrimSql(dbmsName) + " " + answer.substr(i, e - i);
        }
        while (e < answer.size() &&
               ((answer[e] >= 'a' && answer[e] <= 'z') || (answer[e] >= '0' && answer[e] <= '9'))) {
            ++e;
        }
        if (first.empty()) {
            first = answer.substr(i, e - i);
        }
        i = e;
    }
    const std::string version = first.empty() ? TrimSql(dbmsVer) : first;
    return TrimSql(dbmsName) + (version.empty() ? "" : " " + version);
}

} // namespace odbc
} // namespace kovsql
