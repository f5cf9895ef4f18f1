// A result's rows other than as the pane's table: to the file that .once named, as CSV (a header
// line, RFC 4180 quoting, UTF-8, CR LF), or to the pane in .mode csv, list or line.
#include "csv_text.h"
#include "sqlite_internal.h"

#include <algorithm>

namespace kovsql {
namespace lite {

namespace {

// A value in line mode is cut to this many cells.
constexpr std::size_t kLineValueCells = 1000;
// A blob in the pane's csv and list modes is cut to this many cells.
constexpr std::size_t kBlobCells = 2000;

// A NULL value comes back as an empty string. The length comes from SQLite rather than from a
// terminator, so text with a zero byte inside is kept whole.
std::string RawText(sqlite3_stmt *stmt, int col) {
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, col));
    // The size is asked for only after sqlite3_column_text, because that call may convert the
    // value and so change its byte count.
    return text != nullptr ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, col)))
                           : "";
}

// A value as the pane's csv and list modes give it.
std::string PaneText(const Session &s, sqlite3_stmt *stmt, int col) {
    // The type has to be read before any call that fetches the value: after a conversion SQLite no
    // longer defines what sqlite3_column_type returns.
    switch (sqlite3_column_type(stmt, col)) {
    case SQLITE_NULL:
        return s.nullText;
    case SQLITE_BLOB:
        return BlobText(sqlite3_column_blob(stmt, col),
                        static_cast<std::size_t>(sqlite3_column_bytes(stmt, col)), kBlobCells);
    default:
        return RawText(stmt, col);
    }
}

// Text that may hold line breaks, as pane lines.
void OutLines(Session &s, const std::string &text) {
    std::size_t b = 0;
    // The test is <= so that empty text still gives one blank line. For the same reason "a\n"
    // gives two lines, "a" and a blank one: after the break b is 2, equal to the size.
    while (b <= text.size()) {
        std::size_t e = text.find('\n', b);
        if (e == std::string::npos) {
            e = text.size();
        }
        std::string part = text.substr(b, e - b);
        if (!part.empty() && part.back() == '\r') {
            part.pop_back();
        }
        Out(s, part);
        b = e + 1;
    }
}

// The caller chooses the ending: kCsvLineEnd for the file, nothing for the pane, where OutLines
// would turn a closing break into an extra blank line.
std::string CsvRecord(const std::vector<std::string> &values, const char *end) {
    std::string line;
    for (std::size_t c = 0; c < values.size(); ++c) {
        if (c > 0) {
            line += ',';
        }
        AppendCsvField(line, values[c].data(), values[c].size());
    }
    return line + end;
}

} // namespace

// The file name stays set here; only BeginRowOutput clears it, which is how .once carries over to
// a later statement.
void DropOnce(Session &s) {
    if (!s.onceFile.empty()) {
        Out(s, "Nothing was written to " + s.onceFile +
                   ": the statement gives no rows (.once waits for the next one that does).");
    }
}

// Runs before the first OutputRow, which takes its column count from the names gathered here.
// False means that the .once file could not be opened.
bool BeginRowOutput(Session &s, sqlite3_stmt *stmt, RowOutput &output) {
    const int columns = sqlite3_column_count(stmt);
    for (int c = 0; c < columns; ++c) {
        // SQLite returns null for a name when it runs out of memory.
        const char *name = sqlite3_column_name(stmt, c);
        output.names.emplace_back(name != nullptr ? name : "");
    }
    // CountRow may stop early only for a statement that reads; one that writes has to be stepped
    // to its end.
    output.counted.readOnly = sqlite3_stmt_readonly(stmt) != 0;
    if (!s.onceFile.empty()) {
        const std::string target = s.onceFile;
        const bool bom = s.onceBom;
        // Cleared before the file is opened, so a failed open uses up the .once as well.
        s.onceFile.clear();
        std::string why;
        if (!OpenOut(s, output.file, target, why)) {
            Out(s, "Error: cannot write " + target + ": " + why + ".");
            return false;
        }
        output.on = true;
        output.toFile = true;
        Put(output.file, (bom ? "\xEF\xBB\xBF" : "") + CsvRecord(output.names, kCsvLineEnd));
        return true;
    }
    output.on = s.mode != OutputMode::Table;
    if (s.mode == OutputMode::Csv) {
        OutLines(s, CsvRecord(output.names, ""));
    } else if (s.mode == OutputMode::List) {
        std::string line;
        for (std::size_t c = 0; c < output.names.size(); ++c) {
            line += (c > 0 ? "|" : "") + output.names[c];
        }
        OutLines(s, line);
    }
    return true;
}

// False tells the caller to stop: a write to the file failed, or the counting of rows beyond the
// limit ran out of time. Rows for the file never reach the limit test.
bool OutputRow(Session &s, RowOutput &output, sqlite3_stmt *stmt) {
    const int columns = static_cast<int>(output.names.size());
    if (output.toFile) {
        // One record at a time into a buffer that keeps its room, straight from SQLite's values.
        std::string &line = output.line;
        line.clear();
        for (int c = 0; c < columns; ++c) {
            if (c > 0) {
                line += ',';
            }
            const bool blob = sqlite3_column_type(stmt, c) == SQLITE_BLOB;
            const void *data = blob ? sqlite3_column_blob(stmt, c) : sqlite3_column_text(stmt, c);
            const auto size = static_cast<std::size_t>(sqlite3_column_bytes(stmt, c));
            // A NULL adds nothing between its commas: 1, NULL, 3 becomes 1,,3.
            if (data != nullptr) {
                AppendCsvField(line, static_cast<const char *>(data), size);
            }
        }
        line += kCsvLineEnd;
        Put(output.file, line);
        ++output.written;
        return output.file.error == 0;
    }
    // A limit of 0 means no limit. With a limit of 2 the third row finds written at 2 and is only
    // counted, so written stays the number of rows shown.
    if (s.rowLimit != 0 && output.written >= s.rowLimit) {
        return CountRow(s, output.counted);
    }
    ++output.written;
    if (s.mode == OutputMode::Line) {
        std::size_t width = 0;
        for (const std::string &name : output.names) {
            width = std::max(width, s.codec.cells(name));
        }
        if (output.written > 1) {
            Out(s, "");
        }
        for (int c = 0; c < columns; ++c) {
            const std::string &name = output.names[static_cast<std::size_t>(c)];
            std::string value = sqlite3_column_type(stmt, c) == SQLITE_BLOB
                                    ? PaneText(s, stmt, c)
                                    : EscapeControls(PaneText(s, stmt, c));
            // Names are padded on the left to the widest one, measured in cells and not bytes:
            // beside "name", "id" gets two blanks, so the equals signs line up.
            Out(s, std::string(width - std::min(width, s.codec.cells(name)), ' ') + name + " = " +
                       CutToCells(value, kLineValueCells, s.codec));
        }
        return true;
    }
    std::vector<std::string> values;
    for (int c = 0; c < columns; ++c) {
        values.push_back(PaneText(s, stmt, c));
    }
    if (s.mode == OutputMode::Csv) {
        OutLines(s, CsvRecord(values, ""));
    } else {
        std::string line;
        for (std::size_t c = 0; c < values.size(); ++c) {
            line += (c > 0 ? "|" : "") + values[c];
        }
        OutLines(s, line);
    }
    return true;
}

bool EndRowOutput(Session &s, RowOutput &output, Tally &tally) {
    if (output.toFile) {
        const std::string shown = output.file.target;
        std::string why;
        if (!CommitOut(output.file, why)) {
            Out(s, "Error: cannot write " + shown + ": " + why + ". The file was not changed.");
            return false;
        }
        Out(s, Plural(output.written, "row", "rows") + " written to " + shown + ".");
        return true;
    }
    // Only rows shown in the pane enter the tally; the file branch has already returned.
    tally.shown += output.written;
    const ResultRows &r = output.counted;
    if (r.more > 0 && r.countStopped) {
        Out(s, "(" + Plural(output.written, "row", "rows") + " shown; more than " + std::to_string(r.more) +
                   " more not shown: .rows sets how many are shown)");
    } else if (r.more > 0) {
        // The full count is known here: 100 rows shown and 150 counted beyond them read as "100
        // rows shown of 250".
        Out(s, "(" + Plural(output.written, "row", "rows") + " shown of " +
                   std::to_string(output.written + r.more) + "; .rows sets how many are shown)");
    } else if (s.mode == OutputMode::Line) {
        Out(s, "(" + Plural(output.written, "row", "rows") + ")");
    }
    return true;
}

} // namespace lite
} // namespace kovsql
