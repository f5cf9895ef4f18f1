// The engine's core on the host. The .rows limit and the count of the rest.
#include "sqlite/tests/sqlite_test_support.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using namespace kovtest;

// The limit changes what is shown, not what is counted: with a limit of 2 the remaining three of
// five rows are still stepped through for the total. Zero means no limit. The setting belongs to
// the session, so it carries over from one Run to the next.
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
    // The .rows line counts as a statement that ran, hence 2. The rows are those shown, not the
    // five counted.
    EXPECT_EQ(e.Side(), "2 ran, 2 rows shown | 0 changed, # ms | saved");
    ASSERT_TRUE(e.Run(std::string(".rows 0\n") + query));
    EXPECT_EQ(e.out[1], "Every row of a statement is shown.");
    EXPECT_EQ(e.out.back(), "(5 rows)");
    // A negative number, a word, trailing characters, a second argument and a number beyond 32
    // bits are all refused. The query after the loop proves that no refused command touched the
    // limit.
    for (const char *bad : {".rows -1", ".rows x", ".rows 5x", ".rows 1 2", ".rows 99999999999"}) {
        EXPECT_FALSE(e.Run(bad)) << bad;
    }
    ASSERT_TRUE(e.Run(".rows"));
    EXPECT_EQ(e.out.back(), "Every row of a statement is shown.");
}

// A query without end neither floods the pane nor hangs the console; the user's stop ends it.
TEST(SqliteRows, RunawayQueriesAreBoundedAndStopped) {
    Engine e;
    ASSERT_TRUE(e.Open(":memory:"));
    kovsql::Progress progress;
    e.session.command.progress = &progress;
    // Counting the rest gives up after this time. The statement still succeeds, and its last line
    // then says "more than" instead of a total.
    e.session.display.countSeconds = 0.2;
    const std::string endless = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) ";
    ASSERT_TRUE(e.Run(".rows 3\n" + endless + "SELECT i FROM n"));
    EXPECT_TRUE(
        std::regex_match(e.out.back(), std::regex("\\(3 rows shown; more than [0-9]+ more not shown: .rows "
                                                  "sets how many are shown\\)")))
        << e.out.back();
    EXPECT_GT(progress.rows.load(), 3) << "the rows counted past the limit are rows so far";
    // In both cases the endless statement is the second one: it follows SELECT 1 or the .rows
    // line. That is why one check for "#2 stopped," fits both. The first tail also shows that
    // SELECT 2 was not run after the stop.
    const struct {
        const char *name;
        std::string command;
        Lines tail;
    } cases[] = {
        {"an aggregate that never ends",
         "SELECT 1;\n" + endless + "SELECT count(*) FROM n;\nSELECT 2",
         {"> " + endless + "SELECT count(*) FROM n;", "Error: interrupted",
          "Stopped: the statement did not finish.", "Stopped by the user: no change is unsaved."}},
        {"counting past the limit",
         ".rows 2\n" + endless + "SELECT i FROM n",
         {"1", "2", "Error: interrupted", "Stopped: the statement did not finish.",
          "Stopped by the user: no change is unsaved."}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // An hour for counting rules out that the count ends by itself, so the stop must be what
        // ends the second case.
        e.session.display.countSeconds = 3600;
        // The previous round left the flag set.
        progress.stop = false;
        // The delay lets the main thread get into the endless statement first. The flag is set
        // before the interrupt, so it is already true when the interrupted statement returns.
        std::thread user([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            progress.stop = true;
            kovsql::InterruptStatement(e.session);
        });
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(e.Run(c.command));
        // The thread uses `progress` and the session, and destroying a std::thread that was not
        // joined ends the program.
        user.join();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
        ASSERT_GE(e.out.size(), c.tail.size());
        EXPECT_EQ(Lines(e.out.end() - static_cast<long>(c.tail.size()), e.out.end()), c.tail);
        EXPECT_EQ(e.side[0].substr(0, 11), "#2 stopped,");
    }
}

// A write stopped while changes are unsaved: SQLite rolls the whole transaction back, and the answer
// says what was lost; the statement's start told that it writes and how much was unsaved.
TEST(SqliteRows, StoppedWriteSaysWhatWasDiscarded) {
    Engine e;
    ASSERT_TRUE(e.Open(":memory:"));
    kovsql::Progress progress;
    e.session.command.progress = &progress;
    std::vector<std::string> starts;
    e.session.command.starts = [&](const std::string &sql, bool writes, int unsaved) {
        starts.push_back(sql + (writes ? " | writes | " : " | reads | ") + std::to_string(unsaved));
    };
    // There is no SAVE here, so two changing statements are unsaved when the endless insert
    // starts.
    ASSERT_TRUE(e.Run("CREATE TABLE t(x); INSERT INTO t VALUES (1)"));
    std::thread user([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        progress.stop = true;
        kovsql::InterruptStatement(e.session);
    });
    const std::string insert =
        "INSERT INTO t WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT i FROM n";
    EXPECT_FALSE(e.Run(insert));
    user.join();
    EXPECT_EQ(e.out, (Lines{"> " + insert, "Error: interrupted",
                            "Stopped: the statement did not finish and changed nothing.",
                            "SQLite rolled back the unsaved changes: 2 statements' changes discarded.",
                            "Stopped by the user: no change is unsaved."}));
    // Numbering starts again with each Run, so the insert is #1. Rows it had written before the
    // stop are not counted as changed.
    EXPECT_EQ(e.Side(), "#1 stopped, 0 ran | 0 changed, # ms | saved");
    // The list spans both Run calls. The last number is what was unsaved before the statement
    // started: 0, then 1 after the CREATE, then 2.
    EXPECT_EQ(starts, (Lines{"CREATE TABLE t(x); | writes | 0", "INSERT INTO t VALUES (1) | writes | 1",
                             insert + " | writes | 2"}));
    progress.stop = false;
    ASSERT_TRUE(e.Run("SELECT count(*) FROM sqlite_schema"));
    EXPECT_EQ(e.out[3], "       0") << "the table made before was discarded too";
}

// Rows are written page by page: the first page settles the widths, a later page widens a column it
// needs wider; rows that came before a failure stay shown.
TEST(SqliteRows, PagesOfRowsAndRowsBeforeAFailure) {
    Engine e;
    ASSERT_TRUE(e.Open(":memory:"));
    ASSERT_TRUE(
        e.Run(".rows 0\nWITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1002) "
              "SELECT CASE WHEN i <= 1000 THEN 'a' ELSE 'wider' END AS v, i FROM n"));
    // Three lines come first: the echo of .rows, its answer and the echo of the query. Then follow
    // header and rule, 1002 rows and the count. Row i therefore stands at index 4 + i, and row
    // 1000 at 1004.
    ASSERT_EQ(e.out.size(), 3u + 2 + 1002 + 1);
    EXPECT_EQ(e.out[3], "v     i");
    EXPECT_EQ(e.out[4], "-  ----");
    EXPECT_EQ(e.out[5], "a     1");
    EXPECT_EQ(e.out[1004], "a  1000");
    // The header was laid out for "a" and is not written again, so the five letters of "wider"
    // push the number four cells to the right.
    EXPECT_EQ(e.out[1005], "wider  1001");
    EXPECT_EQ(e.out[1006], "wider  1002");
    EXPECT_EQ(e.out.back(), "(1002 rows)");

    // The smallest 64-bit integer has no positive counterpart, so abs() fails on the fourth row.
    // It is written as a subtraction because 9223372036854775808 as a literal would be a
    // floating-point number.
    EXPECT_FALSE(e.Run("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 9) "
                       "SELECT CASE WHEN i < 4 THEN i ELSE abs(-9223372036854775807 - 1) END AS v FROM n"));
    EXPECT_EQ(Lines(e.out.begin() + 1, e.out.end()),
              (Lines{"v", "-", "1", "2", "3", "Error: integer overflow"}));
    EXPECT_EQ(e.Side(), "#1 failed, 0 ran | 0 changed, # ms | saved");
}

} // namespace
