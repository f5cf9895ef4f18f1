// .import: the options and names, the file read piece by piece and split into records, the header
// row, every record's field count, the rows handed to the database in batches, and the all-or-nothing
// rule: the import runs in a savepoint of its own, which any failure undoes.
#include "core/import.h"

#include "core/backend.h"
#include "core/csv_text.h"
#include "core/files.h"
#include "core/transaction.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace kovsql {

namespace {

// The import's own savepoint.
const char *const kImportSavepoint = "kov_import";

// What the command line asks for.
struct ImportRequest {
    char sep = ',';
    long long skip = 0;
    std::string file;
    std::string table;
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

// The file, closed on every path.
struct ReadFile {
    std::FILE *file = nullptr;
    ReadFile() = default;
    ReadFile(const ReadFile &) = delete;
    ReadFile &operator=(const ReadFile &) = delete;
    ~ReadFile() {
        if (file != nullptr) {
            std::fclose(file);
        }
    }
};

// How one reading of the file ended.
enum class Reading { Done, NotUtf8, Failed };

// One reading of the file into the table, as UTF-8 or in the console's code page.
struct ImportRun {
    ImportRun(Session &session, const ImportRequest &request, const ImportTarget &to, const std::string &file)
        : s(session), r(request), target(to), full(file) {}
    Session &s;
    const ImportRequest &r;
    const ImportTarget &target;
    const std::string &full;
    bool exists = false;
    std::size_t width = 0; // the table's columns
    bool codePage = false;
    long long records = 0; // records read so far
    bool created = false;  // the table was made from the header row
    bool begun = false;    // the insert is prepared
    TextRows batch;
    long long imported = 0;
    std::string failure; // what is said when the import fails, without "Nothing was imported."
};

bool BeginInsert(ImportRun &run) {
    std::string error;
    if (!run.target.begin(run.s, run.r.table, run.width, error)) {
        run.failure = "Error: cannot import into " + run.r.table + ": " + error + ".";
        return false;
    }
    run.begun = true;
    run.batch.width = run.width;
    return true;
}

// Hands the batch to the database; false, with why, when it refused a row or the user stopped.
bool Flush(ImportRun &run) {
    TextRows &batch = run.batch;
    if (batch.rows() == 0) {
        return true;
    }
    std::size_t failed = 0;
    std::string error;
    if (StopRequested(run.s) || !run.target.insert(run.s, batch, failed, error)) {
        if (StopRequested(run.s)) {
            run.failure = "Stopped: .import did not finish (it had come to line " +
                          std::to_string(batch.lines[failed < batch.rows() ? failed : 0]) + " of " +
                          run.full + ").";
        } else {
            run.failure = "Error: cannot import into " + run.r.table + ": " + error + " (" + run.full +
                          " line " + std::to_string(batch.lines[failed < batch.rows() ? failed : 0]) + ").";
        }
        return false;
    }
    run.imported += static_cast<long long>(batch.rows());
    if (run.s.command.progress != nullptr) {
        run.s.command.progress->rows.fetch_add(static_cast<long long>(batch.rows()),
                                               std::memory_order_relaxed);
    }
    batch.bytes.clear();
    batch.ends.clear();
    batch.lines.clear();
    return true;
}

// A record of the file: skipped, the header row, or a row of the table.
bool TakeRecord(ImportRun &run, const CsvRecordBytes &record) {
    const long long index = run.records++;
    if (index < run.r.skip) {
        return true;
    }
    if (!run.exists && !run.created) {
        const std::vector<std::string> names = CsvFields(record);
        std::string error;
        if (!run.target.create(run.s, run.r.table, names, error)) {
            run.failure = "Error: cannot make the table " + run.r.table + ": " + error + ".";
            return false;
        }
        run.created = true;
        run.width = names.size();
        return BeginInsert(run);
    }
    if (record.ends.size() != run.width) {
        run.failure = "Error: " + run.full + " line " + std::to_string(record.line) + " has " +
                      Plural(static_cast<long long>(record.ends.size()), "field", "fields") + ", " +
                      (run.exists ? "the table " + run.r.table + " has " : "its header has ") +
                      std::to_string(run.width) + ".";
        return false;
    }
    TextRows &batch = run.batch;
    const std::size_t base = batch.bytes.size();
    batch.bytes += record.bytes;
    for (const std::size_t end : record.ends) {
        batch.ends.push_back(base + end);
    }
    batch.lines.push_back(record.line);
    return (batch.rows() < kImportBatchRows && batch.bytes.size() < kImportBatchBytes) || Flush(run);
}

// The reader's failure as the import says it.
std::string NotCsvText(const ImportRun &run, const CsvReader &reader) {
    if (reader.tooLong) {
        return "Error: " + run.full + " line " + std::to_string(reader.errorLine) +
               " begins a record of more than " + std::to_string(kImportMaxRecordBytes >> 20) +
               " MB, more than .import takes.";
    }
    return "Error: " + run.full + " is not CSV at line " + std::to_string(reader.errorLine) + ": " +
           reader.why + ".";
}

// The file read a piece at a time: each piece ends at a line break (which no character of UTF-8 or
// of a double-byte code page holds), the last one at the file's end; a byte-order mark at the start
// is dropped. What is held is the piece and the start of its next line.
struct Pieces {
    std::FILE *file = nullptr;
    std::vector<char> buffer = std::vector<char>(kImportPieceBytes);
    std::string pending;
    bool atStart = true;
    bool end = false;     // the file is read to its end
    bool done = false;    // the last piece has been given
    int error = 0;        // why a read failed (errno)
    bool tooLong = false; // a line longer than a record may be
};

// The next piece; false when none is left or the reading failed (error, tooLong).
bool NextPiece(Pieces &p, std::string &piece) {
    if (p.done || p.error != 0 || p.tooLong) {
        return false;
    }
    for (;;) {
        const std::size_t n = std::fread(p.buffer.data(), 1, p.buffer.size(), p.file);
        if (n < p.buffer.size()) {
            if (std::ferror(p.file) != 0) {
                p.error = errno != 0 ? errno : EIO;
                return false;
            }
            p.end = true;
        }
        p.pending.append(p.buffer.data(), n);
        if (p.atStart && (p.pending.size() >= 3 || p.end)) {
            p.atStart = false;
            if (p.pending.rfind("\xEF\xBB\xBF", 0) == 0) {
                p.pending.erase(0, 3);
            }
        }
        if (p.end) {
            piece.clear();
            piece.swap(p.pending);
            p.done = true;
            return true;
        }
        const std::size_t lineEnd = p.pending.rfind('\n');
        if (lineEnd != std::string::npos) {
            piece = p.pending.substr(lineEnd + 1);
            p.pending.resize(lineEnd + 1);
            p.pending.swap(piece);
            return true;
        }
        if (p.pending.size() > kImportMaxRecordBytes) {
            p.tooLong = true;
            return false;
        }
    }
}

// Reads the file from its start into the table, piece by piece, each checked as UTF-8 or converted
// from the console's code page; a piece that is not UTF-8 ends the reading as UTF-8 (NotUtf8), and
// the file is then read again in the code page.
Reading ReadInto(ImportRun &run, std::FILE *file) {
    std::rewind(file);
    CsvReader reader;
    reader.sep = run.r.sep;
    reader.maxRecordBytes = kImportMaxRecordBytes;
    const auto onRecord = [&run](const CsvRecordBytes &record) { return TakeRecord(run, record); };
    if (run.exists && !BeginInsert(run)) {
        return Reading::Failed;
    }
    Pieces pieces;
    pieces.file = file;
    std::string piece;
    while (NextPiece(pieces, piece)) {
        bool fed = false;
        if (run.codePage) {
            const std::string text = run.s.panes.codec.toUtf8(piece);
            fed = FeedCsv(reader, text.data(), text.size(), pieces.done, onRecord);
        } else if (!IsUtf8(piece)) {
            return Reading::NotUtf8;
        } else {
            fed = FeedCsv(reader, piece.data(), piece.size(), pieces.done, onRecord);
        }
        if (!fed) {
            if (!reader.why.empty()) {
                run.failure = NotCsvText(run, reader);
            }
            return Reading::Failed;
        }
    }
    if (pieces.error != 0) {
        run.failure = "Error: cannot read " + run.full + ": " + FileReason(pieces.error, false) + ".";
        return Reading::Failed;
    }
    if (pieces.tooLong) {
        reader.tooLong = true;
        reader.errorLine = reader.line;
        run.failure = NotCsvText(run, reader);
        return Reading::Failed;
    }
    if (!run.exists && !run.created) {
        run.failure = "Error: " + run.full + " has no header row to make the table " + run.r.table + " from.";
        return Reading::Failed;
    }
    return Flush(run) ? Reading::Done : Reading::Failed;
}

// A reading of the file with the insert prepared for it, ended whatever happens.
Reading Import(ImportRun &run, bool exists, std::size_t columns, std::FILE *file) {
    run.exists = exists;
    run.width = exists ? columns : 0;
    const Reading reading = ReadInto(run, file);
    if (run.begun) {
        run.target.end(run.s);
    }
    return reading;
}

// Whether the whole file is UTF-8 (after a byte-order mark); one that cannot be read is left to the
// reading that follows to say so.
bool FileIsUtf8(std::FILE *file) {
    std::rewind(file);
    Pieces pieces;
    pieces.file = file;
    std::string piece;
    while (NextPiece(pieces, piece)) {
        if (!IsUtf8(piece)) {
            return false;
        }
    }
    return true;
}

} // namespace

bool ImportCommand(Session &s, const std::vector<std::string> &words, Tally &tally) {
    ImportRequest request;
    if (!ParseRequest(s, words, request)) {
        return false;
    }
    const Backend &b = *s.connection->backend;
    if (b.import == nullptr) {
        return SayError(s, "this database takes no .import");
    }
    const ImportTarget &target = *b.import;
    std::string full;
    if (!CheckedFileName(s, request.file, false, full)) {
        return false;
    }
    ReadFile in;
    in.file = Files(s).open(full, "rb");
    if (in.file == nullptr) {
        return SayError(s, "cannot read " + full + ": " + FileReason(errno, false) + ".");
    }
    bool exists = false;
    std::vector<std::string> columns;
    std::string error;
    if (!target.columns(s, request.table, exists, columns, error)) {
        return SayError(s, error);
    }
    // A change like any other, inside the transaction behind SAVE and the command's savepoint, in a
    // savepoint of its own that a failure (or a reading again in the code page) undoes.
    if (!PlaceCommandSavepoint(s)) {
        return false;
    }
    const OwnResult placed = b.savepoint(s, SavepointStep::Place, kImportSavepoint, error);
    if (placed != OwnResult::Done && placed != OwnResult::Refused) {
        return placed == OwnResult::Lost ? false : SayError(s, error);
    }
    const bool own = placed == OwnResult::Done;
    // Without a savepoint to undo a first reading, the file is looked through for UTF-8 first.
    ImportRun first(s, request, target, full);
    first.codePage = !own && !FileIsUtf8(in.file);
    ImportRun again(s, request, target, full);
    again.codePage = true;
    ImportRun *run = &first;
    Reading reading = Import(first, exists, columns.size(), in.file);
    if (reading == Reading::NotUtf8 && own &&
        b.savepoint(s, SavepointStep::Undo, kImportSavepoint, error) == OwnResult::Done) {
        run = &again;
        reading = Import(again, exists, columns.size(), in.file);
    }
    if (reading != Reading::Done) {
        if (own && b.savepoint(s, SavepointStep::Undo, kImportSavepoint, error) == OwnResult::Done) {
            b.savepoint(s, SavepointStep::Release, kImportSavepoint, error);
        }
        Out(s, (run->failure.empty() ? "Error: " + error + "." : run->failure) + " Nothing was imported.");
        return false;
    }
    if (own && b.savepoint(s, SavepointStep::Release, kImportSavepoint, error) != OwnResult::Done) {
        return SayError(s, error + ". Nothing was imported.");
    }
    if (run->imported > 0 || run->created) {
        ++s.tx.unsaved;
    }
    tally.changed += run->imported;
    Out(s, "Imported " + Plural(run->imported, "row", "rows") + " into " + request.table +
               (run->created
                    ? " (a new table of " + Plural(static_cast<long long>(run->width), "column", "columns") +
                          " named by the header row)"
                    : "") +
               " from " + full + ".");
    return true;
}

} // namespace kovsql
