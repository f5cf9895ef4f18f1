// The engine's core on the host. A command's way: statements split as SQLite parses them.
#include "core_test_support.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

namespace {

using namespace kovtest;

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
    EXPECT_EQ(e.out, (Lines{
                         "> CREATE TABLE t(a);",
                         "Done.",
                         "> CREATE TRIGGER tr AFTER INSERT ON t BEGIN   SELECT 1; SELECT 2; END;",
                         "Done.",
                         "> -- a comment; with a semicolon INSERT INTO t VALUES ('x;y'), (NULL IS NULL)  ;",
                         "2 rows changed.",
                         "> /* another */ SELECT a   FROM t;",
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
    EXPECT_EQ(e.Side(), "6 ran, 3 rows shown | 2 changed, # ms | unsaved changes");
}

TEST(SqliteSplit, OnlyACommentOrSemicolonsRunsNothing) {
    Engine e;
    ASSERT_TRUE(e.Open(":memory:"));
    EXPECT_TRUE(e.Run("-- nothing here\n ; ;"));
    EXPECT_EQ(e.out, Lines{});
    EXPECT_EQ(e.Side(), "0 ran, 0 rows shown | 0 changed, # ms | saved");
}

// Commands in order with what the output pane shows after the last one and the side pane's state.

} // namespace
