// The engine's core on the host. Opening files that are not (good) databases.
#include "sqlite/tests/sqlite_test_support.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

namespace {

using namespace kovtest;

// One sound database is built on disk, and two damaged copies are derived from its bytes. Every
// case is then written over the same path and opened with a new engine. A broken file can fail at
// two points: at opening, with the reason in `why`, or at the first query that reads the bad page.
// Whatever happens, the file must hold the same bytes afterwards.
TEST(SqliteOpen, ForeignEmptyAndDamagedFiles) {
    TempFile file;
    // A database with two tables and enough rows for a page of its own.
    {
        Engine e;
        ASSERT_TRUE(e.Open(file.path));
        ASSERT_TRUE(
            e.Run("CREATE TABLE t(a); CREATE TABLE u(b);"
                  "INSERT INTO t SELECT randomblob(200) FROM (WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
                  "SELECT i+1 FROM n WHERE i < 100) SELECT i FROM n); SAVE"));
    }
    const std::string good = ReadBytes(file.path);
    ASSERT_GT(good.size(), 8192u);
    std::string badHeader = good;
    badHeader[0] = 'X';
    std::string badLastPage = good;
    // The last 4096 bytes are one page of SQLite's default size. The size check above keeps the
    // first page, with its header, out of this range, so the file still opens.
    for (std::size_t i = good.size() - 4096; i < good.size(); ++i) {
        badLastPage[i] = '\x55';
    }
    struct Case {
        const char *what;
        std::string bytes;
        bool opens;
        const char *why;
    } cases[] = {
        {"a text file", "name;price\r\npear;2\r\n", false, "file is not a database"},
        {"a damaged header", badHeader, false, "file is not a database"},
        {"empty: an empty database", "", true, ""},
        {"a damaged data page: opens, then says so", badLastPage, true, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(file.path, c.bytes);
        Engine e;
        EXPECT_EQ(e.Open(file.path), c.opens);
        EXPECT_EQ(e.why, c.why);
        if (c.opens) {
            // The query has to read the rows of `t`, so it meets the damaged page. In the empty
            // database it fails earlier, because the table does not exist.
            EXPECT_FALSE(e.Run("SELECT max(length(a)) FROM t"));
            EXPECT_EQ(e.out.back(), c.bytes.empty() ? "Error: no such table: t"
                                                    : "Error: database disk image is malformed");
            kovsql::CloseDatabase(e.session);
        }
        EXPECT_EQ(ReadBytes(file.path), c.bytes);
    }
}

} // namespace
