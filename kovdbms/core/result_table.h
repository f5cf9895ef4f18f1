// The layout of a result in the output pane: a header, a rule, one line per row.
#pragma once

#include "core/text.h"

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

// The column widths of a result laid out page by page: settled by the first page (the names and its
// rows), widened from a later page on where that page holds a wider value.
struct TableLayout {
    bool started = false; // the header is written
    std::vector<std::size_t> width;
    std::vector<bool> numbers; // a column of numbers on the first page: its name and NULLs on the right
};

// One page of a result as lines in the console's code page: the first page begins with the header and
// a rule; one line per row; each column as wide as the layout's width, numbers right-aligned (a column
// of numbers on the first page has its name on the right too), two blanks between columns. NULL goes where
// the other values of its column go: to the right in a column of numbers, else to the left.
std::vector<std::string> LayOutPage(TableLayout &layout, const std::vector<std::string> &names,
                                    const std::vector<std::vector<Cell>> &rows, const Codec &codec);

// A whole result as one page.
std::vector<std::string> FormatTable(const std::vector<std::string> &names,
                                     const std::vector<std::vector<Cell>> &rows, const Codec &codec);

} // namespace kovsql
