// The one way a result's rows leave the engine, whatever back end gives them: to the output pane as
// a table written page by page, or in another .mode (csv, line, list), or to the file that .once
// named, as CSV. The back end hands over each row as values; the sink shows them up to the .rows
// limit, counts those beyond it for a while, counts every row for the Stop window, and writes the
// line that says how many there were.
#pragma once

#include "core/files.h"
#include "core/result_table.h"
#include "core/session.h"

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace kovsql {

// A result's rows are written page by page: a page holds at most this many rows, and is written as
// soon as its first row has waited this long.
constexpr std::size_t kPageRows = 1000;
constexpr double kPageSeconds = 0.1;

// One value of a row as the back end has it: its text (a number as written, a text as UTF-8), or the
// bytes of a blob. The data belongs to the back end and need only last until PutRow returns.
enum class ValueType { Null, Integer, Real, Text, Blob };
struct Value {
    ValueType type = ValueType::Null;
    const char *data = nullptr;
    std::size_t size = 0;
};

// The rows of one result on their way out.
struct RowSink {
    enum class Target { Table, Mode, File };
    Target target = Target::Table;
    std::vector<std::string> names; // UTF-8, as the result names its columns
    bool readOnly = true;           // a statement that writes is counted to its end
    // The table's page not yet written, and its layout so far.
    std::vector<std::string> shownNames;
    std::vector<std::vector<Cell>> page;
    TableLayout layout;
    std::chrono::steady_clock::time_point pageSince{};
    // The file that .once named.
    OutFile file;
    std::string record;        // the record being written, a buffer that keeps its room
    long long written = 0;     // rows written to the pane or the file
    long long more = 0;        // rows past the limit, counted
    bool countStopped = false; // counting ended before the last row
    std::chrono::steady_clock::time_point countUntil{};
};

// Starts the rows of a result with these columns: to the .once file waiting (which is then used up),
// else to the pane in the session's .mode. False when the file cannot be opened, said in the pane.
bool BeginRows(Session &s, RowSink &sink, std::vector<std::string> names, bool readOnly);
// Whether the next row is to be shown or written (else it is only counted: CountRow).
bool WantsRow(const Session &s, const RowSink &sink);
// The most bytes of a text value that the sink shows: a back end need not read more.
std::size_t ValueBytesWanted(const RowSink &sink);
// Takes a row of names.size() values; false when the file cannot take more.
bool PutRow(Session &s, RowSink &sink, const Value *values);
// Counts a row past the limit; false when counting has gone on long enough.
bool CountRow(Session &s, RowSink &sink);
// Writes the page when its first row has waited long enough (for a result that is slow to give the
// next row).
void WriteDuePage(Session &s, RowSink &sink);
// The end of the rows: the rest written, the file put in its place, the line that says how many rows
// went where. False when the file failed (said).
bool EndRows(Session &s, RowSink &sink, Tally &tally);
// After a failure: the rows taken before it stay shown, without a count line; a file is dropped.
void EndRowsAfterFailure(Session &s, RowSink &sink, Tally &tally);
// Whether any row has been shown or taken (a failure's mark would then be lost behind them).
bool AnyRowTaken(const RowSink &sink);

// A statement that gives no rows while a .once waits: said, and the .once keeps waiting.
void KeepOnceWaiting(Session &s);

} // namespace kovsql
