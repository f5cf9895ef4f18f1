// The layout of a result: column widths in the pane's cells, numbers to the right.
#include "core/result_table.h"

#include <algorithm>

namespace kovsql {

// Works in two passes: every cell of the page is measured first, then the lines are built, because
// a row can be padded only once the page's widest value is known.
std::vector<std::string> LayOutPage(TableLayout &layout, const std::vector<std::string> &names,
                                    const std::vector<std::vector<Cell>> &rows, const Codec &codec) {
    const std::size_t columns = names.size();
    std::vector<std::size_t> &width = layout.width;
    // Widths from earlier pages are kept and only grow, so later pages stay in line with the first
    // unless a wider value comes.
    width.resize(columns, 0);
    std::vector<bool> numeric(columns, false); // a column of numbers: its name goes to the right too
    std::vector<bool> other(columns, false);
    std::vector<std::vector<std::size_t>> cells(rows.size());
    for (std::size_t c = 0; c < columns; ++c) {
        width[c] = std::max(width[c], codec.cells(names[c]));
    }
    for (std::size_t r = 0; r < rows.size(); ++r) {
        // A row may hold fewer cells than there are names; its missing cells are not measured and
        // come out as blanks.
        for (std::size_t c = 0; c < columns && c < rows[r].size(); ++c) {
            const std::size_t n = codec.cells(rows[r][c].text);
            cells[r].push_back(n);
            width[c] = std::max(width[c], n);
            if (rows[r][c].number) {
                numeric[c] = true;
            } else if (!rows[r][c].null) {
                other[c] = true;
            }
        }
    }
    auto line = [&](const std::vector<std::string> &texts, const std::vector<std::size_t> &sizes,
                    const std::vector<bool> &right) {
        std::string l;
        for (std::size_t c = 0; c < columns; ++c) {
            const std::string text = c < texts.size() ? codec.fromUtf8(texts[c]) : "";
            // The padding is worked out from cells, not bytes: a name of 2 cells in a column 5
            // wide gets 3 blanks. A missing size gives no padding.
            const std::size_t pad = c < sizes.size() && sizes[c] < width[c] ? width[c] - sizes[c] : 0;
            if (c > 0) {
                l += "  ";
            }
            if (right[c]) {
                l += std::string(pad, ' ') + text;
            } else {
                l += text + std::string(pad, ' ');
            }
        }
        while (!l.empty() && l.back() == ' ') {
            l.pop_back();
        }
        return l;
    };
    std::vector<std::string> lines;
    lines.reserve(rows.size() + 2);
    if (!layout.started) {
        layout.started = true;
        std::vector<std::size_t> nameCells(columns);
        layout.numbers.assign(columns, false);
        std::string rule;
        for (std::size_t c = 0; c < columns; ++c) {
            nameCells[c] = codec.cells(names[c]);
            // NULLs count neither way, so 1, NULL, 2 is a column of numbers, while a column of
            // NULLs alone, or one that mixes numbers and text, is not.
            layout.numbers[c] = numeric[c] && !other[c];
            rule += (c > 0 ? "  " : "") + std::string(width[c], '-');
        }
        lines.push_back(line(names, nameCells, layout.numbers));
        lines.push_back(rule);
    }
    std::vector<std::string> texts(columns);
    std::vector<bool> right(columns);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (std::size_t c = 0; c < columns; ++c) {
            texts[c] = c < rows[r].size() ? rows[r][c].text : "";
            // Decided for each cell: in a mixed column the numbers still go right and the texts
            // left. Only a NULL looks at what the first page settled.
            right[c] =
                c < rows[r].size() &&
                (rows[r][c].number || (rows[r][c].null && c < layout.numbers.size() && layout.numbers[c]));
        }
        lines.push_back(line(texts, cells[r], right));
    }
    return lines;
}

std::vector<std::string> FormatTable(const std::vector<std::string> &names,
                                     const std::vector<std::vector<Cell>> &rows, const Codec &codec) {
    TableLayout layout;
    return LayOutPage(layout, names, rows, codec);
}

} // namespace kovsql
