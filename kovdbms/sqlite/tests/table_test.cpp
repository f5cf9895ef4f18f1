// The engine's core on the host. The layout of results.
#include "sqlite/tests/sqlite_test_support.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace kovtest;

// Pins the whole layout of a result: the echoed command, headings, dashes, rows and the row count,
// with two spaces between columns. Numbers and their headings sit at the right, text and blobs at
// the left, and the last column gets no padding after it.
TEST(SqliteTable, ResultIsATableWithWidthsNumbersAndNull) {
    Engine e;
    ASSERT_TRUE(e.Open(":memory:"));
    // The byte E9 is typed in the Latin-1 code page and has to come back as that same byte. The -1
    // goes into a REAL column, so SQLite returns it as a real and it is shown as -1.0.
    ASSERT_TRUE(e.Run("CREATE TABLE t(id INTEGER, name TEXT, price REAL, data BLOB);\n"
                      "INSERT INTO t VALUES (1, 'pear', 2.5, x'00ff'), (22, 'caf\xE9', NULL, NULL),"
                      " (333, 'two' || char(10) || 'lines' || char(9) || 'tab', -1, zeroblob(40))"));
    ASSERT_TRUE(e.Run("SELECT id, name, price, data FROM t ORDER BY id"));
    // The name column is 17 cells wide because its widest value is counted as shown, with quotes
    // and escapes: 15 characters between two quotes. The 40-byte blob would need 83 cells, so it
    // is cut to 60: X and its quote, 54 digits, three dots and the closing quote.
    EXPECT_EQ(
        e.out,
        (Lines{
            "> SELECT id, name, price, data FROM t ORDER BY id",
            " id  name               price  data",
            "---  -----------------  -----  ------------------------------------------------------------",
            "  1  pear                 2.5  X'00FF'",
            " 22  caf\xE9                NULL  NULL",
            "333  'two\\nlines\\ttab'   -1.0  X'" + std::string(54, '0') + "...'",
            "(3 rows)",
        }));
    // The SELECT itself changed nothing, but the command before it left its inserts unsaved, and
    // the status goes on saying so.
    EXPECT_EQ(e.Side(), "1 ran, 3 rows shown | 0 changed, # ms | unsaved changes");
    // A result without rows still has its heading and dashes. The column has no AS name, so it is
    // headed by its expression, 1.
    ASSERT_TRUE(e.Run("SELECT 1 WHERE 0"));
    EXPECT_EQ(e.out, (Lines{"> SELECT 1 WHERE 0", "1", "-", "(0 rows)"}));
}

// Two different values never look alike: text that could be taken for another value, or that holds a
// control character, is quoted; every other text, a Windows path among them, is shown as it is.
TEST(SqliteTable, DifferentValuesLookDifferent) {
    struct Case {
        const char *expr;
        const char *shown;
    } cases[] = {
        {"NULL", "NULL"},
        {"'NULL'", "'NULL'"},
        {"'null'", "null"},
        {"12", "12"},
        {"'12'", "'12'"},
        {"-1.5", "-1.5"},
        {"'-1.5'", "'-1.5'"},
        {"1e999", "Inf"},
        {"'Inf'", "'Inf'"},
        {"'1e5'", "'1e5'"},
        {"'12 apples'", "12 apples"},
        {"x'00ff'", "X'00FF'"},
        {"'X''00FF'''", "'X''00FF'''"},
        {"'C:\\new\\table'", "C:\\new\\table"},
        {"'a\\tb'", "a\\tb"},
        {"'a' || char(9) || 'b'", "'a\\tb'"},
        {"'C:\\' || char(10)", "'C:\\\\\\n'"},
        {"'it''s'", "it's"},
        {"'''quoted'''", "'''quoted'''"},
        {"' lead'", "' lead'"},
        {"'trail '", "'trail '"},
        {"''", ""},
        {"printf('%.*c', 100, 'z') || char(9)",
         "'zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz..."},
    };
    std::vector<std::string> seen;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expr);
        Engine e;
        ASSERT_TRUE(e.Open(":memory:"));
        ASSERT_TRUE(e.Run(std::string("SELECT ") + c.expr + " AS v"));
        // Echo, heading, dashes, one row and the count make five lines, so index 3 is the value.
        ASSERT_EQ(e.out.size(), 5u);
        EXPECT_EQ(e.out[3], c.shown);
        seen.push_back(e.out[3]);
    }
    // Sorting brings equal texts together, so looking at neighbours is enough to find two values
    // that are shown alike.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
}

// NULL goes where the values of its column go: right in a column of numbers, left among text.
TEST(SqliteTable, NullSitsWithItsColumnsValues) {
    Engine e;
    ASSERT_TRUE(e.Open(":memory:"));
    // The first column is as wide as its heading, 7 cells, so 12345 gets two spaces before it and
    // NULL three. The third column holds no number at all, and its NULLs stay at the left.
    ASSERT_TRUE(e.Run("SELECT * FROM (VALUES (12345, 'word', NULL), (NULL, NULL, NULL), (7, 'x', NULL))"));
    EXPECT_EQ(e.out,
              (Lines{"> SELECT * FROM (VALUES (12345, 'word', NULL), (NULL, NULL, NULL), (7, 'x', NULL))",
                     "column1  column2  column3", "-------  -------  -------", "  12345  word     NULL",
                     "   NULL  NULL     NULL", "      7  x        NULL", "(3 rows)"}));
}

TEST(SqliteTable, WidthsCountCellsOfTheCodePage) {
    struct Case {
        const kovsql::Codec *codec;
        std::string typed; // the value as typed in the code page
        std::string shown; // its column, padded
    } cases[] = {
        {&kLatin1, "\xE9t\xE9", "\xE9t\xE9  x"}, // 3 cells
        {&kDbcs, kKanaDbcs, kKanaDbcs + "  x"},  // 6 cells
    };
    for (const Case &c : cases) {
        Engine e(*c.codec);
        ASSERT_TRUE(e.Open(":memory:"));
        // The second row holds a value of one cell, so its padding shows the width the engine
        // worked out for the column.
        ASSERT_TRUE(e.Run("SELECT '" + c.typed + "' AS v, 'x' AS w UNION ALL SELECT 'a', 'x'"));
        ASSERT_EQ(e.out.size(), 6u);
        // The codec counts cells of UTF-8 text, so the typed bytes are converted first. Counting
        // UTF-8 bytes would give 5 instead of 3 for the first case and 9 instead of 6 for the
        // kana.
        const std::size_t width = c.codec->cells(c.codec->toUtf8(c.typed));
        EXPECT_EQ(e.out[2], std::string(width, '-') + "  -");
        EXPECT_EQ(e.out[3], c.shown);
        EXPECT_EQ(e.out[4], "a" + std::string(width - 1, ' ') + "  x");
    }
}

TEST(SqliteTable, TextRoundTripsThroughTheDatabaseAsUtf8) {
    Engine e(kDbcs);
    ASSERT_TRUE(e.Open(":memory:"));
    ASSERT_TRUE(e.Run("CREATE TABLE " + kKanaDbcs + "(v TEXT); INSERT INTO " + kKanaDbcs + " VALUES('" +
                      kKanaDbcs + "')"));
    // hex shows what is stored: nine bytes, three for each kana, which length counts as 3
    // characters. The table's name takes the same way in and out.
    ASSERT_TRUE(e.Run("SELECT v, hex(v) AS h, length(v) AS n FROM " + kKanaDbcs));
    EXPECT_EQ(e.out[3], kKanaDbcs + "  E38182E38184E38186  3");
    ASSERT_TRUE(e.Run(".tables"));
    EXPECT_EQ(e.out, (Lines{"> .tables", kKanaDbcs}));
}

// Huge values, a huge command and bytes that are not UTF-8 give short lines, never a crash.
TEST(SqliteTable, HugeAndStrangeValuesStayShortLines) {
    Engine e;
    ASSERT_TRUE(e.Open(":memory:"));
    ASSERT_TRUE(e.Run("SELECT printf('%.*c', 2000000, 'x') AS big, CAST(x'C3FF000A41' AS TEXT) AS odd,"
                      " zeroblob(1000000) AS b, length(printf('%.*c', 2000000, 'x')) AS n"));
    ASSERT_EQ(e.out.size(), 5u);
    // 57 characters and the three dots fill 60 cells; the two spaces after them are the gap to the
    // next column.
    EXPECT_EQ(e.out[3].substr(0, 62), std::string(57, 'x') + "...  ");
    // Bytes that are not UTF-8 and control characters, as SQL that gives them back.
    EXPECT_NE(e.out[3].find("'' || CAST(X'C3FF' AS TEXT) || char(0, 10) || 'A'"), std::string::npos)
        << e.out[3];
    // The cut is for display alone: SQLite still counts 2000000 characters in the value.
    EXPECT_EQ(e.out[3].substr(e.out[3].size() - 7), "2000000");
    for (const std::string &line : e.out) {
        // The bound allows four columns of full width, with 20 bytes over for the gaps between
        // them.
        EXPECT_LT(line.size(), 4 * kovsql::kValueCells + 20);
    }
    const std::string command = "SELECT '" + std::string(1 << 20, 'y') + "' AS v";
    ASSERT_TRUE(e.Run(command));
    // The 11 cells taken off are the 8 of SELECT, its space and the quote, and the 3 dots. The
    // prompt in front is not counted.
    EXPECT_EQ(e.out[0], "> SELECT '" + std::string(kovsql::kEchoCells - 11, 'y') + "...");
    std::string many;
    for (int i = 0; i < 5000; ++i) {
        many += "SELECT " + std::to_string(i) + ";\n";
    }
    ASSERT_TRUE(e.Run(many));
    // Each small SELECT writes five lines, so 5000 of them give 25000 and none is dropped.
    EXPECT_EQ(e.out.size(), 5000u * 5);
    EXPECT_EQ(e.out.back(), "(1 row)");
    EXPECT_EQ(e.Side().substr(0, 23), "5000 ran, 5000 rows sho");
}

} // namespace
