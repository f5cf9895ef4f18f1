// The layout of a result in the output pane: a header, a rule, one line per row.
#pragma once

#include "core_text.h"

#include <cstddef>
#include <string>
#include <vector>

namespace kovsql {

// A value, a column name or a blob is cut to this many cells, the mark included.
constexpr std::size_t kValueCells = 60;

// One value of a result as shown: the text (UTF-8, one line, cut), whether it is a number, whether it is
// NULL.
struct Cell {
    std::string text;
    bool number = false;
    bool null = false;
};

// A result as lines in the console's code page: the header, a rule, one line per row; each column as
// wide as its widest shown value, numbers right-aligned, two blanks between columns. NULL goes where
// the other values of its column go: to the right in a column of numbers, else to the left.
std::vector<std::string> FormatTable(const std::vector<std::string> &names,
                                     const std::vector<std::vector<Cell>> &rows, const Codec &codec);

} // namespace kovsql
