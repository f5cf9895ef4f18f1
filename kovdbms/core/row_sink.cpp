// The rows of a result to the pane (a table page by page, or csv, line, list) or to the .once file.
#include "core/row_sink.h"

#include "core/csv_text.h"

#include <algorithm>
#include <utility>

namespace kovsql {

namespace {

using Clock = std::chrono::steady_clock;

// A value in line mode is cut to this many cells.
constexpr std::size_t kLineValueCells = 1000;
// A blob in the pane's csv and list modes is cut to this many cells.
constexpr std::size_t kBlobCells = 2000;

// Called for rows put and for rows merely counted, so the figure also moves while hidden rows go
// by. Relaxed order keeps the count exact but orders no other data around it.
void CountForStop(const Session &s) {
    if (s.command.progress != nullptr) {
        s.command.progress->rows.fetch_add(1, std::memory_order_relaxed);
    }
}

// The two flags of the cell, number and null, decide its alignment in LayOutPage. Numbers are
// taken whole, while texts and blobs are cut to kValueCells.
Cell TableCell(const Session &s, const Value &v) {
    switch (v.type) {
    case ValueType::Null:
        return Cell{s.display.nullText, false, true};
    case ValueType::Integer:
    case ValueType::Real:
        return Cell{std::string(v.data, v.size), true, false};
    case ValueType::Blob:
        return Cell{BlobText(v.data, v.size, kValueCells), false, false};
    default:
        return Cell{ShownText(v.data, v.size, kValueCells, s.panes.codec, SpellingOf(s)), false, false};
    }
}

// A value as the pane's csv, list and line modes give it: NULL as .nullvalue says, in csv and list
// as nothing until it is set (as sqlite3 shows them).
std::string ModeText(const Session &s, const Value &v) {
    switch (v.type) {
    case ValueType::Null:
        return s.display.mode == OutputMode::Line || s.display.nullTextSet ? s.display.nullText
                                                                           : std::string();
    case ValueType::Blob:
        return BlobText(v.data, v.size, kBlobCells);
    default:
        return std::string(v.data, v.size);
    }
}

// The end is kCsvLineEnd for a file and empty for the pane, where OutLines is given the bare
// record.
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

// Values are joined as they are, with no quoting, so a value that holds a | reads like two fields.
std::string ListRecord(const std::vector<std::string> &values) {
    std::string line;
    for (std::size_t c = 0; c < values.size(); ++c) {
        line += (c > 0 ? "|" : "") + values[c];
    }
    return line;
}

// Writes the page taken so far (the header first, even for a result of no rows) and forgets it.
void WritePage(Session &s, RowSink &sink) {
    // An empty page is passed over only after the header is out. Before that it goes on, and
    // LayOutPage gives the header and rule alone.
    if (sink.page.empty() && sink.layout.started) {
        return;
    }
    for (const std::string &line : LayOutPage(sink.layout, sink.shownNames, sink.page, s.panes.codec)) {
        if (s.panes.out) {
            s.panes.out(line);
        }
    }
    // Rows move from the page to written here and nowhere else in table mode, so written plus the
    // page's size stays the number of rows taken.
    sink.written += static_cast<long long>(sink.page.size());
    sink.page.clear();
}

// Measures from the first row of the page, not the last, so a slow but steady flow of rows cannot
// hold a page back for good.
bool PageWaited(const RowSink &sink) {
    return !sink.page.empty() &&
           Clock::now() - sink.pageSince >=
               std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kPageSeconds));
}

// Names are padded on the left to the widest one: with id and title the width is 5, and id gets 3
// blanks before it.
void PutLineRecord(Session &s, RowSink &sink, const Value *values) {
    std::size_t width = 0;
    for (const std::string &name : sink.names) {
        width = std::max(width, s.panes.codec.cells(name));
    }
    // PutRow has already counted this record, so 1 means the first one, which has no blank line
    // before it.
    if (sink.written > 1) {
        Out(s, "");
    }
    for (std::size_t c = 0; c < sink.names.size(); ++c) {
        const std::string &name = sink.names[c];
        const std::string text = ModeText(s, values[c]);
        // Text from BlobText is used as it comes; other values have their control characters
        // escaped before the cut, so the cut measures what is shown.
        const std::string value = values[c].type == ValueType::Blob ? text : EscapeControls(text);
        Out(s, std::string(width - std::min(width, s.panes.codec.cells(name)), ' ') + name + " = " +
                   CutToCells(value, kLineValueCells, s.panes.codec));
    }
}

// The line after the rows shown: how many, and how many more there were.
void WriteCount(Session &s, const RowSink &sink, bool always) {
    // With 100 rows written and 23 more counted to the end, the total given is 123. When counting
    // was cut short no total is known, and the line says "more than" instead. With nothing left
    // out, a line appears only if always is set.
    const std::string shown = Plural(sink.written, "row", "rows");
    if (sink.more > 0 && sink.countStopped) {
        Out(s, "(" + shown + " shown; more than " + std::to_string(sink.more) +
                   " more not shown: .rows sets how many are shown)");
    } else if (sink.more > 0) {
        Out(s, "(" + shown + " shown of " + std::to_string(sink.written + sink.more) +
                   "; .rows sets how many are shown)");
    } else if (always) {
        Out(s, "(" + shown + ")");
    }
}

} // namespace

// Settles the target for the whole result; the other functions branch on it. A waiting .once path
// comes before the display mode, and its file is CSV whatever that mode is.
bool BeginRows(Session &s, RowSink &sink, std::vector<std::string> names, bool readOnly) {
    sink.names = std::move(names);
    sink.readOnly = readOnly;
    if (!s.once.path.empty()) {
        // Copied and cleared before the file is opened, so .once serves one result and is used up
        // even when the opening fails.
        const PendingOnce once = s.once;
        s.once = PendingOnce();
        std::string why;
        if (!OpenOut(s, sink.file, once.path, why)) {
            Out(s, "Error: cannot write " + once.path + ": " + why + ".");
            return false;
        }
        sink.target = RowSink::Target::File;
        Put(sink.file, (once.bom ? "\xEF\xBB\xBF" : "") + CsvRecord(sink.names, kCsvLineEnd));
        return true;
    }
    if (s.display.mode == OutputMode::Table) {
        sink.target = RowSink::Target::Table;
        for (const std::string &name : sink.names) {
            // The shortened names are kept apart from names, which the file and the other modes
            // use in full.
            sink.shownNames.push_back(
                CutToCells(ShownName(name, s.panes.codec, SpellingOf(s)), kValueCells, s.panes.codec));
        }
        return true;
    }
    sink.target = RowSink::Target::Mode;
    // Line mode writes no header, since PutLineRecord puts the name before each value.
    if (s.display.mode == OutputMode::Csv) {
        OutLines(s, CsvRecord(sink.names, ""));
    } else if (s.display.mode == OutputMode::List) {
        OutLines(s, ListRecord(sink.names));
    }
    return true;
}

// A limit of 0 means no limit, and a file takes every row. In table mode the rows waiting in the
// page count too: with a limit of 1000, 900 written and 100 waiting, no further row is wanted.
bool WantsRow(const Session &s, const RowSink &sink) {
    const long long limit = s.display.rowLimit;
    switch (sink.target) {
    case RowSink::Target::File:
        return true;
    case RowSink::Target::Mode:
        return limit == 0 || sink.written < limit;
    default:
        return limit == 0 || sink.written + static_cast<long long>(sink.page.size()) < limit;
    }
}

// For a table this is 60 * 4 + 4 = 244 bytes. The largest std::size_t stands for no bound, as
// files and the other modes get the value's text without the table's cut.
std::size_t ValueBytesWanted(const RowSink &sink) {
    // Each character takes a cell at least and four bytes at most: a table cell needs no more.
    return sink.target == RowSink::Target::Table ? kValueCells * 4 + 4 : static_cast<std::size_t>(-1);
}

// The values array must hold at least as many entries as there are names. False comes back only
// for a file with a write error; rows for the pane give true.
bool PutRow(Session &s, RowSink &sink, const Value *values) {
    CountForStop(s);
    const std::size_t columns = sink.names.size();
    if (sink.target == RowSink::Target::File) {
        // The sink's own string is reused, so its storage can serve row after row.
        std::string &record = sink.record;
        record.clear();
        for (std::size_t c = 0; c < columns; ++c) {
            if (c > 0) {
                record += ',';
            }
            AppendCsvValue(record, values[c].data, values[c].size, values[c].type == ValueType::Null);
        }
        record += kCsvLineEnd;
        Put(sink.file, record);
        ++sink.written;
        return sink.file.error == 0;
    }
    if (sink.target == RowSink::Target::Mode) {
        // Counted before the record is printed, because PutLineRecord reads written to tell the
        // first record from later ones.
        ++sink.written;
        if (s.display.mode == OutputMode::Line) {
            PutLineRecord(s, sink, values);
            return true;
        }
        std::vector<std::string> texts;
        texts.reserve(columns);
        for (std::size_t c = 0; c < columns; ++c) {
            texts.push_back(ModeText(s, values[c]));
        }
        if (s.display.mode == OutputMode::Csv) {
            // The empty text as "", NULL as .nullvalue says, as written (sqlite3's csv mode).
            std::string line;
            for (std::size_t c = 0; c < columns; ++c) {
                line += c > 0 ? "," : "";
                if (values[c].type == ValueType::Null) {
                    line += texts[c];
                } else {
                    AppendCsvValue(line, texts[c].data(), texts[c].size(), false);
                }
            }
            OutLines(s, line);
        } else {
            OutLines(s, ListRecord(texts));
        }
        return true;
    }
    // The waiting time starts with the first row of each page, so this must run before the row is
    // added.
    if (sink.page.empty()) {
        sink.pageSince = Clock::now();
    }
    std::vector<Cell> row;
    row.reserve(columns);
    for (std::size_t c = 0; c < columns; ++c) {
        row.push_back(TableCell(s, values[c]));
    }
    sink.page.push_back(std::move(row));
    // The time is tested here only when a row arrives; WriteDuePage makes the same test without
    // one.
    if (sink.page.size() >= kPageRows || PageWaited(sink)) {
        WritePage(s, sink);
    }
    return true;
}

bool CountRow(Session &s, RowSink &sink) {
    // The first row left out starts the clock, so the time spent showing rows is not charged to
    // counting. The test must come before the increment.
    if (sink.more == 0) {
        sink.countUntil = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(s.display.countSeconds));
    }
    ++sink.more;
    CountForStop(s);
    // A statement that writes runs to its end; one that only reads is counted for a while.
    if (sink.readOnly && Clock::now() > sink.countUntil) {
        sink.countStopped = true;
        return false;
    }
    return true;
}

// Shows a partly filled page whose first row has waited long enough; the other targets hold no
// page.
void WriteDuePage(Session &s, RowSink &sink) {
    if (sink.target == RowSink::Target::Table && PageWaited(sink)) {
        WritePage(s, sink);
    }
}

bool EndRows(Session &s, RowSink &sink, Tally &tally) {
    switch (sink.target) {
    case RowSink::Target::File: {
        // The name is copied before CommitOut works on the file, so both messages can use it
        // whatever that call leaves there.
        const std::string shown = sink.file.target;
        std::string why;
        if (!CommitOut(sink.file, why)) {
            Out(s, "Error: cannot write " + shown + ": " + why + ". The file was not changed.");
            return false;
        }
        Out(s, Plural(sink.written, "row", "rows") + " written to " + shown + ".");
        return true;
    }
    case RowSink::Target::Mode:
        // Rows for the pane are added to the tally; rows that went to a file are not.
        tally.shown += sink.written;
        // Csv and list get a count line only when rows were left out; line mode gets one each
        // time.
        WriteCount(s, sink, s.display.mode == OutputMode::Line);
        return true;
    default:
        // The last page goes out first, because only then does written include its rows for the
        // tally and the count.
        WritePage(s, sink);
        tally.shown += sink.written;
        WriteCount(s, sink, true);
        return true;
    }
}

// A file is dropped rather than committed, while rows already taken for the pane are still shown,
// without a count line.
void EndRowsAfterFailure(Session &s, RowSink &sink, Tally &tally) {
    if (sink.target == RowSink::Target::File) {
        DropOut(sink.file);
        return;
    }
    // With no row taken the page is not written, so a statement that fails at once leaves no bare
    // header.
    if (sink.target == RowSink::Target::Table && (!sink.page.empty() || sink.written > 0)) {
        WritePage(s, sink);
    }
    tally.shown += sink.written;
}

bool AnyRowTaken(const RowSink &sink) {
    // In table mode rows may still wait in the page while written is 0, so both are looked at.
    return sink.written > 0 || !sink.page.empty();
}

void KeepOnceWaiting(Session &s) {
    // The request is left in place here; BeginRows clears it when a statement with rows comes.
    if (!s.once.path.empty()) {
        Out(s, "Nothing was written to " + s.once.path +
                   ": the statement gives no rows (.once waits for the next one that does).");
    }
}

} // namespace kovsql
