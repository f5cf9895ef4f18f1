// The ODBC back end's rules on arbitrary bytes: a connection string made of any keys and values
// without '=', each value written as a driver reads it (in braces where it must be), comes out of the
// mask exactly as it went in with every secret value as ***; the statement split covers the text in order,
// each piece ending at a ';' or the end; the tail rule, the statement kinds, COPY, the statements that commit
// by themselves, the type texts, the version text and the diagnostic lines take any text; a value put
// into a connection string reads back as it was; names, strings and index texts of the servers' SQL.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/text.h"
#include "odbc/odbc_text.h"

namespace {

void Check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

// The value as it is written in a connection string: in braces where it holds ';' or a brace, or
// begins with a blank or a quote (which some drivers take for a quoted value).
std::string Encoded(const std::string &value) {
    const bool braces =
        value.find_first_of(";{}") != std::string::npos ||
        (!value.empty() && (kovsql::IsBlank(value.front()) || value.front() == '"' || value.front() == '\''));
    if (!braces) {
        return value;
    }
    std::string r = "{";
    for (char c : value) {
        r += c;
        if (c == '}') {
            r += '}';
        }
    }
    return r + "}";
}

// Fields split at byte 1: key, value, key, value ... ; keys keep letters and digits alone.
void CheckMask(const std::string &input) {
    std::vector<std::string> fields;
    std::size_t b = 0;
    while (b <= input.size()) {
        std::size_t e = input.find('\x01', b);
        if (e == std::string::npos) {
            e = input.size();
        }
        fields.push_back(input.substr(b, e - b));
        b = e + 1;
    }
    std::string given;
    std::string want;
    for (std::size_t i = 0; i + 1 < fields.size(); i += 2) {
        std::string key;
        for (char c : fields[i]) {
            if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
                key += c;
            }
        }
        if (key.empty()) {
            key = "K";
        }
        // A '=' in a value would make a key=value pair of its own, which the mask looks into.
        std::string value;
        for (char c : fields[i + 1]) {
            if (c != '\0' && c != '=') {
                value += c;
            }
        }
        const std::string sep = given.empty() ? "" : ";";
        given += sep + key + "=" + Encoded(value);
        want += sep + key + "=" + (kovsql::odbc::IsSecretKey(key) ? "***" : Encoded(value));
    }
    Check(kovsql::odbc::MaskSecrets(given) == want);
    // Any bytes at all: an answer, never longer than the text with each part masked.
    const std::string masked = kovsql::odbc::MaskSecrets(input);
    Check(masked.size() <= input.size() + 3 * (input.size() + 1));
}

void CheckSplit(const std::string &text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = kovsql::odbc::StatementEnd(text, pos);
        Check(end > pos && end <= text.size());
        Check(end == text.size() || text[end - 1] == ';');
        const std::string piece = text.substr(pos, end - pos);
        kovsql::odbc::OnlyComments(piece);
        kovsql::odbc::KindOfStatement(piece);
        const kovsql::odbc::ClientCopy copy = kovsql::odbc::ClientCopyOf(piece);
        Check((copy == kovsql::odbc::ClientCopy::None) == kovsql::odbc::ClientCopyAdvice(copy).empty());
        kovsql::odbc::CommitsByItself("MariaDB", piece);
        kovsql::odbc::CommitsByItself("Oracle", piece);
        pos = end;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string input(reinterpret_cast<const char *>(data), size);
    CheckMask(input);
    CheckSplit(input);
    const std::string tail = input.substr(0, input.find('\0'));
    std::string connection;
    if (kovsql::odbc::ConnectionStringFromTail(tail.c_str(), connection)) {
        Check(!connection.empty() && tail.find(connection) != std::string::npos);
    }
    kovsql::odbc::DiagnosticLines({{"42000", input}, {"", ""}});
    kovsql::odbc::ErrorLines({{"42000", input}, {"", ""}});
    kovsql::odbc::NoticeLines({{"00000", input}, {"", ""}});
    const std::string version = kovsql::odbc::ServerVersionText("PostgreSQL", input, "15.0.20");
    Check(version.compare(0, 10, "PostgreSQL") == 0);
    const long long typmod =
        size > 0 ? static_cast<long long>(data[0]) * 65536 + static_cast<long long>(size) - 2 : -1;
    for (const char *product : {"PostgreSQL", "MariaDB", "SQLite"}) {
        const kovsql::odbc::CatalogType type{
            input.substr(0, 16), size > 1 ? static_cast<signed char>(data[1]) : 0,
            static_cast<long long>(size) - 8, static_cast<int>(size % 40) - 1, typmod};
        Check(!kovsql::odbc::ServerTypeText(product, type).empty() || type.typeName.empty());
    }
    kovsql::odbc::CreateWord(input);
    // A value put into a connection string reads back as it was, and the other keys stay.
    const std::string value = input.substr(0, input.find('\0'));
    const std::string replaced =
        kovsql::odbc::WithConnectionValue("Driver=sqlite;Database=old;Timeout=5", "Database", value);
    Check(kovsql::odbc::ConnectionValue(replaced, "Database") == value);
    Check(kovsql::odbc::ConnectionValue(replaced, "Timeout") == "5");
    kovsql::odbc::ConnectionValue(input, "Database");
    kovsql::odbc::IsWindowsPath(input);
    for (const char *product : {"PostgreSQL", "MariaDB", "SQLite"}) {
        const std::string quoted = kovsql::odbc::QuotedName(product, input);
        Check(quoted.size() >= input.size());
        kovsql::odbc::SqlString(product, input);
    }
    if (kovsql::odbc::PostgresCursorQuery(input)) {
        Check(kovsql::odbc::PostgresTextQuery(input, {true, false}).find(input) != std::string::npos);
    }
    std::string keys;
    std::string where;
    if (kovsql::odbc::PostgresIndexParts(input, keys, where)) {
        Check(input.find(keys) != std::string::npos && input.find(where) != std::string::npos);
    }
    return 0;
}
