// CSV as RFC 4180 has it: fields written with the quoting they need, and text read piece by piece into
// records with the line each begins on, for any one-byte separator.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace kovsql {

// Appends one field: in double quotes, its quotes doubled, when it holds the separator, a quote, a
// line break or a blank at either end; as it is otherwise.
void AppendCsvField(std::string &out, const char *data, std::size_t size, char sep = ',');

// Appends one value of a result: NULL as nothing, the empty text as "" (so that the two stay apart,
// as Debian's sqlite3 writes them), any other value as AppendCsvField writes it.
void AppendCsvValue(std::string &out, const char *data, std::size_t size, bool null);

// The end of a record in the files the engine writes (Windows tools expect CR LF).
constexpr const char *kCsvLineEnd = "\r\n";

// One record of CSV as it was read: its fields' bytes one after the other, where each field ends in
// them, and the line of the text that the record begins on.
struct CsvRecordBytes {
    std::string bytes;
    std::vector<std::size_t> ends;
    long line = 0;
};

// Reads text, given in pieces of any size, as records of fields separated by sep: a field in double
// quotes may hold the separator, line breaks and doubled quotes; records end at LF (a CR before it is
// dropped) or at the end of the text. Only the record being read is held, up to maxRecordBytes of it.
struct CsvReader {
    enum class State { RecordStart, FieldStart, Unquoted, Quoted, QuoteInQuoted, CrAfterQuote };
    char sep = ',';
    std::size_t maxRecordBytes = static_cast<std::size_t>(-1);
    State state = State::RecordStart;
    long line = 1;      // the line that the next byte is on
    long fieldLine = 0; // where the quoted field being read began
    CsvRecordBytes record;
    // Why the text is not CSV, and the line: a quote that is not closed, text after a closing
    // quote; or that a record is longer than maxRecordBytes (tooLong, the record's first line).
    std::string why;
    long errorLine = 0;
    bool tooLong = false;
};

// Takes the next piece of the text (last: the text ends with it) and gives each record completed to
// onRecord, which returns false to stop the reading. False when the text is not CSV (why says so) or
// onRecord stopped it (why empty).
bool FeedCsv(CsvReader &reader, const char *data, std::size_t size, bool last,
             const std::function<bool(const CsvRecordBytes &record)> &onRecord);

// The fields of a record as texts.
std::vector<std::string> CsvFields(const CsvRecordBytes &record);

// Whether the bytes are valid UTF-8.
bool IsUtf8(const std::string &bytes);

// The text without a UTF-8 byte-order mark at its start.
std::string WithoutBom(const std::string &bytes);

} // namespace kovsql
