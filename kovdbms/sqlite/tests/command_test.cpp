// The engine's core on the host. A command's way: statements split as SQLite parses them.
#include "sqlite/tests/sqlite_test_support.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

namespace {

using namespace kovtest;

// One command mixes the places where a plain search for semicolons would cut wrongly: a trigger's
// body, a comment, a string and an empty statement. A dot line stands between two statements, and
// the last one ends without a semicolon.
TEST(SqliteSplit, StatementsAreSplitAsSqliteParsesThem) {
    Engine e;
    ASSERT_TRUE(e.Open(":memory:"));
    ASSERT_TRUE(e.Run("CREATE TABLE t(a);\n"
                      "CREATE TRIGGER tr AFTER INSERT ON t BEGIN\n  SELECT 1; SELECT 2;\nEND;\n"
                      "-- a comment; with a semicolon\n"
                      "INSERT INTO t VALUES ('x;y'), (NULL IS NULL)  ;;\n"
                      "  /* another */ SELECT a\n  FROM t;\n"
                      ".rows 5\n"
                      "SELECT count(*) AS n FROM t"));
    // The comment before INSERT belongs to that statement's echo, while the second semicolon after
    // it gives neither an echo nor a result.
    EXPECT_EQ(e.out, (Lines{
                         "> CREATE TABLE t(a);",
                         "Done.",
                         "> CREATE TRIGGER tr AFTER INSERT ON t BEGIN",
                         "    SELECT 1; SELECT 2;",
                         "  END;",
                         "Done.",
                         "> -- a comment; with a semicolon",
                         "  INSERT INTO t VALUES ('x;y'), (NULL IS NULL)  ;",
                         "2 rows changed.",
                         "> /* another */ SELECT a",
                         "    FROM t;",
                         "a",
                         "---",
                         "x;y",
                         "  1",
                         "(2 rows)",
                         "> .rows 5",
                         "A statement shows at most 5 rows.",
                         "> SELECT count(*) AS n FROM t",
                         "n",
                         "-",
                         "2",
                         "(1 row)",
                     }));
    // The six are two CREATEs, the INSERT, two SELECTs and the .rows line. Rows shown are 2 + 1;
    // the SELECTs in the trigger's body add none.
    EXPECT_EQ(e.Side(), "6 ran, 3 rows shown | 2 changed, # ms | unsaved changes");
}

// The message tells comments from bare semicolons: the first two cases hold a comment, the third
// does not. In the last case a statement did run, so the comment after it is neither echoed nor
// reported.
TEST(SqliteSplit, OnlyCommentsOrSemicolonsRunNothingAndSaySo) {
    struct Case {
        const char *command;
        Lines out;
    } cases[] = {
        {"-- nothing here\n ; ;", {"> -- nothing here", "   ; ;", "Nothing to run: only comments."}},
        {"/* a */ /* b */", {"> /* a */ /* b */", "Nothing to run: only comments."}},
        {" ;;\n; ", {"> ;;", "  ;", "Nothing to run."}},
        {"SELECT 1; -- a comment after a statement", {"> SELECT 1;", "1", "-", "1", "(1 row)"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        Engine e;
        ASSERT_TRUE(e.Open(":memory:"));
        EXPECT_TRUE(e.Run(c.command));
        EXPECT_EQ(e.out, c.out);
    }
}

// Semicolons, blanks, a carriage return and closed comments may stand around the word. Another
// word beside it, a longer word such as SAVEPOINT, quotes, or a comment left open make the line
// something else.
TEST(SqliteSplit, SaveLines) {
    struct Case {
        const char *line;
        bool save;
    } cases[] = {
        {"SAVE", true},        {"  save  ", true},
        {"SAVE;", true},       {"; Save ;;", true},
        {"SAVE -- now", true}, {"/* keep */ SAVE", true},
        {"SAVE\r", true},      {"SAVE /* a */ /* b */", true},
        {"SAVE now", false},   {"SAVEPOINT a", false},
        {"SAVE SAVE", false},  {"SAVE /* open", false},
        {"-- SAVE", false},    {"'SAVE'", false},
        {"", false},           {"INSERT INTO t SAVE", false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(kovsql::IsSaveLine(c.line), c.save) << c.line;
    }
}

// A line whose only word is SAVE is SAVE wherever it stands, and never inside a string or comment.
TEST(SqliteSplit, SaveIsFoundOnItsLineAndAmongStatements) {
    // One statement is counted because the setup saves its CREATE TABLE first, and neither the
    // SELECT nor a dot line adds a change to save.
    const std::string saved =
        "Saved 1 statement's changes (the database is in memory: it ends with the session).";
    struct Case {
        const char *command;
        Lines out;
        const char *side;
    } cases[] = {
        {"INSERT INTO t VALUES(1);\nSELECT count(*) AS n FROM t\nSAVE",
         {"> INSERT INTO t VALUES(1);", "1 row changed.", "> SELECT count(*) AS n FROM t", "n", "-", "1",
          "(1 row)", "> SAVE", saved},
         "3 ran, 1 row shown | 1 changed, # ms | saved"},
        {"INSERT INTO t VALUES(1)\nSAVE -- now",
         {"> INSERT INTO t VALUES(1)", "1 row changed.", "> SAVE", saved},
         "2 ran, 0 rows shown | 1 changed, # ms | saved"},
        {"INSERT INTO t VALUES(1)\n/* keep */ SAVE",
         {"> INSERT INTO t VALUES(1)", "1 row changed.", "> SAVE", saved},
         "2 ran, 0 rows shown | 1 changed, # ms | saved"},
        {"INSERT INTO t VALUES(1);\n-- keep\nSAVE",
         {"> INSERT INTO t VALUES(1);", "1 row changed.", "> SAVE", saved},
         "2 ran, 0 rows shown | 1 changed, # ms | saved"},
        {"INSERT INTO t VALUES(1); SAVE; SELECT 2 AS n",
         {"> INSERT INTO t VALUES(1);", "1 row changed.", "> SAVE", saved, "> SELECT 2 AS n", "n", "-", "2",
          "(1 row)"},
         "3 ran, 1 row shown | 1 changed, # ms | saved"},
        {"INSERT INTO t VALUES(1); /* keep */ SAVE -- now",
         {"> INSERT INTO t VALUES(1);", "1 row changed.", "> SAVE", saved},
         "2 ran, 0 rows shown | 1 changed, # ms | saved"},
        // A dot line is not SQL: what opens a quoted name in SQL opens nothing there.
        {"INSERT INTO t VALUES(1);\n.tables [x\nSAVE",
         {"> INSERT INTO t VALUES(1);", "1 row changed.", "> .tables [x", "(no tables)", "> SAVE", saved},
         "3 ran, 0 rows shown | 1 changed, # ms | saved"},
        // Inside a string or a comment that goes on over lines, a SAVE line is text.
        {"INSERT INTO t VALUES('a\nSAVE\nb')",
         {"> INSERT INTO t VALUES('a", "  SAVE", "  b')", "1 row changed."},
         "1 ran, 0 rows shown | 1 changed, # ms | unsaved changes"},
        {"INSERT INTO t VALUES(1) /* not yet:\nSAVE\n*/",
         {"> INSERT INTO t VALUES(1) /* not yet:", "  SAVE", "  */", "1 row changed."},
         "1 ran, 0 rows shown | 1 changed, # ms | unsaved changes"},
        {"SELECT 'x' AS \"a\nSAVE\"",
         {"> SELECT 'x' AS \"a", "  SAVE\"", "'a\\nSAVE'", "---------", "x", "(1 row)"},
         "1 ran, 1 row shown | 0 changed, # ms | saved"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        Engine e;
        ASSERT_TRUE(e.Open(":memory:"));
        // This SAVE leaves nothing unsaved, so the state at the end of Side() comes from the case
        // alone: "unsaved changes" shows that the word SAVE was taken as text, and the last case
        // stays "saved" because it only reads.
        ASSERT_TRUE(e.Run("CREATE TABLE t(a); SAVE"));
        e.Run(c.command);
        EXPECT_EQ(e.out, c.out);
        EXPECT_EQ(e.Side(), c.side);
    }
}

// The echo shows a statement as typed, line by line, up to its bounds.
TEST(SqliteSplit, EchoShowsTheStatementWholeUpToItsBounds) {
    Engine e;
    ASSERT_TRUE(e.Open(":memory:"));
    ASSERT_TRUE(e.Run("SELECT 1 AS a,\r\n\t2 AS b\r\n  -- the end\r\n;"));
    // Carriage returns are dropped and the tab shows as one blank, so the second line has three:
    // two of the echo's indent and one for the tab.
    EXPECT_EQ(Lines(e.out.begin(), e.out.begin() + 4),
              (Lines{"> SELECT 1 AS a,", "   2 AS b", "    -- the end", "  ;"}));
    std::string lines = "SELECT 1";
    // The statement has 1 + 150 + 1 = 152 lines, the number that the echo's note must give
    // although it stops at 100.
    for (int i = 0; i < 150; ++i) {
        lines += "\n  + 0";
    }
    lines += "\n  AS n";
    ASSERT_TRUE(e.Run(lines));
    // The 101 are 100 echoed lines and the note; the 4 are the result's column name, rule, row and
    // row count.
    ASSERT_EQ(e.out.size(), 101u + 4);
    EXPECT_EQ(e.out[0], "> SELECT 1");
    EXPECT_EQ(e.out[99], "    + 0");
    EXPECT_EQ(e.out[100],
              "  (the echo stops here: it shows 100 lines and 20000 cells of a statement at most; this "
              "one has 152 lines)");
    EXPECT_EQ(e.out[101], "n");
    const std::string wide = "SELECT '" + std::string(30000, 'y') + "' AS v";
    ASSERT_TRUE(e.Run(wide));
    // A single line can pass the limit on cells as well. It is cut 3 short of kEchoCells to make
    // room for the dots, the leading mark not being counted, and the note follows directly.
    EXPECT_EQ(e.out[0], "> " + wide.substr(0, kovsql::kEchoCells - 3) + "...");
    EXPECT_EQ(e.out[1].rfind("  (the echo stops here", 0), 0u);
    // A long line within the limit is echoed whole, so the result's column name comes right after
    // it, with no note between.
    const std::string fits = "SELECT '" + std::string(5000, 'y') + "' AS v";
    ASSERT_TRUE(e.Run(fits));
    EXPECT_EQ(e.out[0], "> " + fits);
    EXPECT_EQ(e.out[1], "v");
}

} // namespace
