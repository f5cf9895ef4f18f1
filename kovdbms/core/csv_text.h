// CSV as RFC 4180 has it: fields written with the quoting they need, and files read into records
// with the line each begins on, for any one-byte separator.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace kovsql {

// Appends one field: in double quotes, its quotes doubled, when it holds the separator, a quote, a
// line break or a blank at either end; as it is otherwise.
void AppendCsvField(std::string &out, const char *data, std::size_t size, char sep = ',');

// The end of a record in the files the engine writes (Windows tools expect CR LF).
constexpr const char *kCsvLineEnd = "\r\n";

// Reads text as records of fields separated by sep: a field in double quotes may hold the separator,
// line breaks and doubled quotes; records end at LF (a CR before it is dropped) or at the end. For
// each field, onField(text, recordEnds, line of the record's start, byte where the record begins).
// False, with the line and why, for a quote that is not closed or text after a closing quote.
bool ParseCsv(
    const std::string &text, char sep,
    const std::function<void(std::string &field, bool recordEnds, long line, std::size_t begin)> &onField,
    long &errorLine, std::string &why);

// Whether the bytes are valid UTF-8.
bool IsUtf8(const std::string &bytes);

// The text without a UTF-8 byte-order mark at its start.
std::string WithoutBom(const std::string &bytes);

} // namespace kovsql
