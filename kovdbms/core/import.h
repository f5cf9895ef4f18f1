// .import: CSV rows into a table, all or nothing, in memory that does not grow with the file. The core
// reads the file in pieces, splits it into records, makes the table from the header row through the
// back end (or takes the table that exists), checks every record's field count as it comes and hands
// the rows to the back end in batches (core/backend.h: ImportTarget); any failure undoes the import
// with the savepoint it runs in.
#pragma once

#include "core/dot_commands.h"

#include <cstddef>
#include <string>
#include <vector>

namespace kovsql {

// The file is read this many bytes at a time.
constexpr std::size_t kImportPieceBytes = 1 << 20;
// A batch of rows goes to the database once it holds this many rows or this many bytes of text.
constexpr std::size_t kImportBatchRows = 1000;
constexpr std::size_t kImportBatchBytes = 1 << 20;
// The longest record taken (its fields' text).
constexpr std::size_t kImportMaxRecordBytes = std::size_t{256} << 20;

bool ImportCommand(Session &s, const std::vector<std::string> &words, Tally &tally);

// The entry of a back end's dot-command table for .import, for a back end that has an ImportTarget.
constexpr DotCommand kImportCommand = {
    ".import",
    0,
    -1,
    ImportCommand,
    "FILE TABLE",
    "a file and a table",
    "CSV rows into TABLE (made from the header row if missing); --tab, --sep C,\n--skip N",
    true,
};

} // namespace kovsql
