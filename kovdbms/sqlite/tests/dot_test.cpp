// The engine's core on the host. Dot commands.
#include "core_test_support.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

namespace {

using namespace kovtest;

TEST(SqliteDot, HelpTablesSchemaIndexes) {
    Engine e;
    ASSERT_TRUE(e.Open(":memory:"));
    ASSERT_TRUE(e.Run(".tables\n.schema\n.indexes"));
    EXPECT_EQ(e.out,
              (Lines{"> .tables", "(no tables)", "> .schema", "(no tables)", "> .indexes", "(no indexes)"}));
    ASSERT_TRUE(e.Run("CREATE TABLE b(x);\nCREATE TABLE a(\n  y INTEGER\n);\nCREATE INDEX a_y ON a(y);\n"
                      "CREATE VIEW v AS SELECT 1;"));
    ASSERT_TRUE(e.Run(".tables\n.tables a%\n.schema a\n.indexes b\n.indexes"));
    EXPECT_EQ(e.out, (Lines{"> .tables", "a", "b", "v", "> .tables a%", "a", "> .schema a", "CREATE TABLE a(",
                            "  y INTEGER", ");", "CREATE INDEX a_y ON a(y);", "> .indexes b", "(no indexes)",
                            "> .indexes", "a_y"}));
    ASSERT_TRUE(e.Run(".help"));
    EXPECT_GT(e.out.size(), 5u);
    ASSERT_TRUE(e.Run(".quit"));
    EXPECT_EQ(e.out.back().rfind("KovAPI closes with File > Exit", 0), 0u);
    EXPECT_FALSE(e.Run(".schema a b"));
}

} // namespace
