// The engine's core over the stub back end: the one row sink behind every result, in each of its
// targets, under the .rows limit, and the rows it counts for the Stop window.
#include "core/tests/stub_backend.h"

#include "host/host_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace {

using namespace kovtest;

// Runs ROWS statements through a fresh StubEngine per case, so that a check covers the whole way
// from the stub's BeginRows, PutRow and EndRows calls to the lines collected in e.out. The tests
// vary where the rows go (the modes of the pane, a .rows limit, a .once file) and compare the
// shown lines with progress.rows. That counter is reset by StubEngine::Run, so it stands for the
// last command alone.
TEST(CoreRows, EveryTargetShowsTheRowsAndCountsThemForTheStopWindow) {
    struct Case {
        const char *setting;
        Lines rows;
    } cases[] = {
        {".mode table", {"> ROWS 3", "n  t", "-  --", "1  r1", "2  r2", "3  r3", "(3 rows)"}},
        {".mode csv", {"> ROWS 3", "n,t", "1,r1", "2,r2", "3,r3"}},
        {".mode list", {"> ROWS 3", "n|t", "1|r1", "2|r2", "3|r3"}},
        {".mode line",
         {"> ROWS 3", "n = 1", "t = r1", "", "n = 2", "t = r2", "", "n = 3", "t = r3", "(3 rows)"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.setting);
        StubEngine e;
        ASSERT_TRUE(e.Run(c.setting));
        ASSERT_TRUE(e.Run("ROWS 3"));
        EXPECT_EQ(e.out, c.rows);
        EXPECT_EQ(e.progress.rows.load(), 3);
        EXPECT_EQ(e.Side(), "1 ran, 3 rows shown | 0 changed, # ms | saved");
    }
}

TEST(CoreRows, TheLimitCountsTheRestInEveryMode) {
    for (const char *mode : {".mode table", ".mode csv", ".mode line"}) {
        SCOPED_TRACE(mode);
        StubEngine e;
        ASSERT_TRUE(e.Run(std::string(mode) + "\n.rows 2"));
        ASSERT_TRUE(e.Run("ROWS 5"));
        // This line closes csv output too, which has no count line when every row is shown. Rows 3
        // to 5 go through CountRow instead of PutRow, yet the progress count below still reaches
        // 5.
        EXPECT_EQ(e.out.back(), "(2 rows shown of 5; .rows sets how many are shown)");
        EXPECT_EQ(e.progress.rows.load(), 5);
    }
}

TEST(CoreRows, OnceWritesTheNextResultToItsFileAndCountsItsRows) {
    char dir[] = "/tmp/kovcore-XXXXXX";
    // mkdtemp replaces the X's in place, so the path is a writable array and not a string literal.
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string file = std::string(dir) + "/out.csv";
    StubEngine e;
    e.session.files = &kovsql::kHostFiles;
    // WRITE gives no rows, so it must not use up the .once: the file stays waiting for the next
    // command.
    ASSERT_TRUE(e.Run(".once " + file + "\nWRITE x"));
    EXPECT_EQ(e.out.back(), "Nothing was written to " + file +
                                ": the statement gives no rows (.once waits for the next one that does).");
    // The first result takes the file and the second is back in the pane; the progress count spans
    // both, 3 + 1 = 4.
    ASSERT_TRUE(e.Run("ROWS 3; ROWS 1"));
    EXPECT_EQ(e.out[1], "3 rows written to " + file + ".");
    EXPECT_EQ(e.out.back(), "(1 row)");
    EXPECT_EQ(e.progress.rows.load(), 4);
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
              "n,t\r\n1,r1\r\n2,r2\r\n3,r3\r\n");
    // rmdir removes only an empty directory, so the file goes first.
    std::remove(file.c_str());
    rmdir(dir);
}

} // namespace
