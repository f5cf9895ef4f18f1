// .import: CSV rows into a table, all or nothing. Its steps: the options and names; the file read and
// split into records; the table probed (or to be made from the header row); every record's field
// count checked; then the rows inserted through SQLite's csv virtual table inside a savepoint of the
// import's own, which a failure undoes.
#include "core/csv_text.h"
#include "core/dot_commands.h"
#include "core/files.h"
#include "core/transaction.h"
#include "sqlite/sqlite_connection.h"

#include <cstdlib>
#include <memory>

namespace kovsql {
namespace lite {

namespace {

struct FreeSqlText {
    void operator()(char *text) const {
        sqlite3_free(text);
    }
};
using SqlText = std::unique_ptr<char, FreeSqlText>;

// What the command line asks for.
struct ImportRequest {
    char sep = ',';
    long long skip = 0;
    std::string file;
    std::string table;
};

// One record of a CSV file as ParseCsv found it.
struct CsvRecordInfo {
    long line = 0;
    std::size_t fields = 0;
    std::size_t begin = 0;
    bool done = false;
};

// The file as records: each one's line and field count, and the header's names.
struct CsvFile {
    std::string full;
    std::string text;
    bool converted = false;
    std::vector<CsvRecordInfo> records;
    std::vector<std::string> header;
};

// The table that the rows go into.
struct ImportTable {
    bool exists = false;
    std::size_t width = 0;
};

bool ParseRequest(Session &s, const std::vector<std::string> &words, ImportRequest &r) {
    std::vector<std::string> names;
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string &a = words[i];
        if (a == "--csv") {
            r.sep = ',';
        } else if (a == "--tab") {
            r.sep = '\t';
        } else if (a == "--sep" || a == "--skip") {
            if (i + 1 >= words.size()) {
                return SayError(s, a + " needs a value (.help shows the form of .import)");
            }
            const std::string &v = words[++i];
            if (a == "--sep") {
                if (v == "\\t") {
                    r.sep = '\t';
                } else if (v.size() == 1 && v[0] != '"' && v[0] != '\n' && v[0] != '\r') {
                    r.sep = v[0];
                } else {
                    return SayError(s, "--sep takes one character (or \\t), not " + v);
                }
            } else {
                char *end = nullptr;
                r.skip = std::strtoll(v.c_str(), &end, 10);
                if (v.empty() || *end != '\0' || r.skip < 0) {
                    return SayError(s, "--skip takes a number of lines, not " + v);
                }
            }
        } else if (a.size() > 1 && a.rfind("--", 0) == 0) {
            return SayError(s, "unknown option " + a + " for .import (--csv, --tab, --sep C, --skip N)");
        } else {
            names.push_back(a);
        }
    }
    if (names.size() != 2) {
        return SayError(
            s, ".import takes a file and a table: .import [--csv|--tab|--sep C] [--skip N] FILE TABLE");
    }
    r.file = names[0];
    r.table = names[1];
    return true;
}

bool ReadRecords(Session &s, const ImportRequest &r, CsvFile &csv) {
    if (!CheckedFileName(s, r.file, false, csv.full) ||
        !ReadTextFile(s, csv.full, csv.text, &csv.converted)) {
        return false;
    }
    const auto first = static_cast<std::size_t>(r.skip);
    long errorLine = 0;
    std::string why;
    const bool parsed = ParseCsv(
        csv.text, r.sep,
        [&csv, first](std::string &field, bool ends, long line, std::size_t begin) {
            if (csv.records.empty() || csv.records.back().done) {
                csv.records.push_back(CsvRecordInfo{line, 0, begin, false});
            }
            ++csv.records.back().fields;
            if (csv.records.size() == first + 1) {
                csv.header.push_back(field);
            }
            csv.records.back().done = ends;
        },
        errorLine, why);
    if (!parsed) {
        return SayError(s, csv.full + " is not CSV at line " + std::to_string(errorLine) + ": " + why + ".");
    }
    return true;
}

bool ProbeTable(Session &s, const ImportRequest &r, const CsvFile &csv, ImportTable &t) {
    sqlite3_stmt *probe = nullptr;
    const std::string select = "SELECT * FROM main." + QuotedName(r.table);
    const int rc = sqlite3_prepare_v2(Db(s), select.c_str(), -1, &probe, nullptr);
    const PreparedSql probed(probe);
    t.exists = rc == SQLITE_OK;
    if (!t.exists && std::string(sqlite3_errmsg(Db(s))).rfind("no such table", 0) != 0) {
        return SayError(s, sqlite3_errmsg(Db(s)));
    }
    if (!t.exists && static_cast<std::size_t>(r.skip) >= csv.records.size()) {
        return SayError(s, csv.full + " has no header row to make the table " + r.table + " from.");
    }
    t.width = t.exists ? static_cast<std::size_t>(sqlite3_column_count(probe)) : csv.header.size();
    return true;
}

// The first record that holds rows to import.
std::size_t FirstDataRecord(const ImportRequest &r, const ImportTable &t) {
    return static_cast<std::size_t>(r.skip) + (t.exists ? 0 : 1);
}

bool CheckFieldCounts(Session &s, const ImportRequest &r, const CsvFile &csv, const ImportTable &t) {
    for (std::size_t i = FirstDataRecord(r, t); i < csv.records.size(); ++i) {
        const CsvRecordInfo &record = csv.records[i];
        if (record.fields != t.width) {
            return SayError(s, csv.full + " line " + std::to_string(record.line) + " has " +
                                   Plural(static_cast<long long>(record.fields), "field", "fields") + ", " +
                                   (t.exists ? "the table " + r.table + " has " : "its header has ") +
                                   std::to_string(t.width) + ". Nothing was imported.");
        }
    }
    return true;
}

// The rows to import as comma-separated UTF-8 text, when the csv virtual table cannot read the file
// itself (another separator, skipped lines, a file in the console's code page).
std::string RowsAsCsv(const ImportRequest &r, const CsvFile &csv, std::size_t data) {
    if (r.sep == ',') {
        return csv.text.substr(csv.records[data].begin);
    }
    std::string rows;
    std::size_t record = 0;
    long errorLine = 0;
    std::string why;
    ParseCsv(
        csv.text, r.sep,
        [&rows, &record, data](std::string &field, bool ends, long, std::size_t) {
            if (record >= data) {
                AppendCsvField(rows, field.data(), field.size());
                rows += ends ? "\n" : ",";
            }
            record += ends ? 1 : 0;
        },
        errorLine, why);
    return rows;
}

// Undoes an import that failed (its own savepoint); the command's savepoint and an empty transaction
// are ended with the command.
bool ImportFailed(Session &s, const std::string &message) {
    Run(s, "ROLLBACK TO kov_import");
    Run(s, "RELEASE kov_import");
    return SayError(s, message + " Nothing was imported.");
}

// Makes the table when it is missing and inserts the rows; the count of rows imported.
bool InsertRows(Session &s, const ImportRequest &r, CsvFile &csv, const ImportTable &t,
                sqlite3_int64 &imported) {
    const std::size_t data = FirstDataRecord(r, t);
    const bool any = data < csv.records.size();
    // The csv virtual table reads the file itself when it is UTF-8 CSV from its first line on.
    const bool fromFile = r.sep == ',' && r.skip == 0 && !csv.converted;
    std::string rows = any && !fromFile ? RowsAsCsv(r, csv, data) : std::string();
    csv.text.clear();
    csv.text.shrink_to_fit();
    // A change like any other: inside the transaction behind SAVE and the command's savepoint.
    if (!PlaceCommandSavepoint(s) || !Run(s, "SAVEPOINT kov_import")) {
        return SayError(s, ErrorMessage(Db(s)));
    }
    if (!t.exists) {
        std::string create = "CREATE TABLE main." + QuotedName(r.table) + "(";
        for (std::size_t c = 0; c < csv.header.size(); ++c) {
            create += (c > 0 ? ", " : "") + QuotedName(csv.header[c]) + " TEXT";
        }
        if (!Run(s, (create + ")").c_str())) {
            return ImportFailed(s, "cannot make the table " + r.table + ": " + sqlite3_errmsg(Db(s)) + ".");
        }
    }
    imported = 0;
    if (any) {
        std::string schema = "CREATE TABLE x(";
        for (std::size_t c = 0; c < t.width; ++c) {
            schema += (c > 0 ? ",c" : "c") + std::to_string(c + 1);
        }
        schema += ")";
        const SqlText vtab(
            fromFile
                ? sqlite3_mprintf(
                      "CREATE VIRTUAL TABLE temp.kov_import USING csv(filename=%Q, schema=%Q, header=%s)",
                      csv.full.c_str(), schema.c_str(), t.exists ? "no" : "yes")
                : sqlite3_mprintf(
                      "CREATE VIRTUAL TABLE temp.kov_import USING csv(data=%Q, schema=%Q, header=no)",
                      rows.c_str(), schema.c_str()));
        rows.clear();
        rows.shrink_to_fit();
        if (vtab == nullptr || !Run(s, vtab.get())) {
            return ImportFailed(s, "cannot read " + csv.full + ": " + sqlite3_errmsg(Db(s)) + ".");
        }
        const std::string insert =
            "INSERT INTO main." + QuotedName(r.table) + " SELECT * FROM temp.kov_import";
        if (!Run(s, insert.c_str())) {
            return ImportFailed(s, "cannot import into " + r.table + ": " + sqlite3_errmsg(Db(s)) + ".");
        }
        imported = sqlite3_changes64(Db(s));
        Run(s, "DROP TABLE temp.kov_import");
    }
    if (!Run(s, "RELEASE kov_import")) {
        return ImportFailed(s, sqlite3_errmsg(Db(s)));
    }
    return true;
}

} // namespace

bool ImportCommand(Session &s, const std::vector<std::string> &words, Tally &) {
    ImportRequest request;
    CsvFile csv;
    ImportTable table;
    sqlite3_int64 imported = 0;
    if (!ParseRequest(s, words, request) || !ReadRecords(s, request, csv) ||
        !ProbeTable(s, request, csv, table) || !CheckFieldCounts(s, request, csv, table) ||
        !InsertRows(s, request, csv, table, imported)) {
        return false;
    }
    if (imported > 0 || !table.exists) {
        ++s.tx.unsaved;
    }
    Out(s, "Imported " + Plural(imported, "row", "rows") + " into " + request.table +
               (table.exists
                    ? ""
                    : " (a new table of " + Plural(static_cast<long long>(table.width), "column", "columns") +
                          " named by the header row)") +
               " from " + csv.full + ".");
    return true;
}

} // namespace lite
} // namespace kovsql
