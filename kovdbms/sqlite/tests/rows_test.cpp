// The engine's core on the host. The .rows limit and the count of the rest.
#include "core_test_support.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

namespace {

using namespace kovtest;

TEST(SqliteRows, RowLimitCountsTheRest) {
    Engine e;
    ASSERT_TRUE(e.Open(":memory:"));
    const char *query =
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5) SELECT i FROM n";
    ASSERT_TRUE(e.Run(".rows"));
    EXPECT_EQ(e.out.back(), "A statement shows at most 1000 rows.");
    ASSERT_TRUE(e.Run(std::string(".rows 2\n") + query));
    EXPECT_EQ(Lines(e.out.end() - 5, e.out.end()),
              (Lines{"i", "-", "1", "2", "(2 rows shown of 5; .rows sets how many are shown)"}));
    EXPECT_EQ(e.Side(), "2 ran, 2 rows shown | 0 changed, # ms | saved");
    ASSERT_TRUE(e.Run(std::string(".rows 0\n") + query));
    EXPECT_EQ(e.out[1], "Every row of a statement is shown.");
    EXPECT_EQ(e.out.back(), "(5 rows)");
    for (const char *bad : {".rows -1", ".rows x", ".rows 5x", ".rows 1 2", ".rows 99999999999"}) {
        EXPECT_FALSE(e.Run(bad)) << bad;
    }
    ASSERT_TRUE(e.Run(".rows"));
    EXPECT_EQ(e.out.back(), "Every row of a statement is shown.");
}

// A query without end neither floods the pane nor hangs the console.
TEST(SqliteRows, RunawayQueriesAreBounded) {
    Engine e;
    ASSERT_TRUE(e.Open(":memory:"));
    e.session.countSeconds = 0.2;
    e.session.statementSeconds = 0.5;
    const std::string endless = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) ";
    ASSERT_TRUE(e.Run(".rows 3\n" + endless + "SELECT i FROM n"));
    EXPECT_TRUE(
        std::regex_match(e.out.back(), std::regex("\\(3 rows shown; more than [0-9]+ more not shown: .rows "
                                                  "sets how many are shown\\)")))
        << e.out.back();
    EXPECT_FALSE(e.Run(endless + "SELECT count(*) FROM n"));
    EXPECT_EQ(Lines(e.out.end() - 2, e.out.end()),
              (Lines{"Error: interrupted", "The statement ran longer than 0 s and was stopped."}));
}

} // namespace
