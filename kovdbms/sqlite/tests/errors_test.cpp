// The engine's core on the host. Errors: SQLite's message, the statement and where.
#include "core_test_support.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

namespace {

using namespace kovtest;

TEST(SqliteErrors, MessageStatementAndWhere) {
    struct Case {
        const kovsql::Codec *codec;
        std::string command;
        Lines out;
        const char *side;
    } cases[] = {
        {&kLatin1,
         "SELECT 1;\nSELEC 2;\nSELECT 3",
         {"> SELECT 1;", "1", "-", "1", "(1 row)", "> SELEC 2;", "  ^",
          "Error: near \"SELEC\": syntax error"},
         "#2 failed, 1 ran | 0 changed, # ms | saved"},
        {&kLatin1,
         "SELECT nope\n  FROM (SELECT 1 AS a)",
         {"> SELECT nope   FROM (SELECT 1 AS a)", "         ^", "Error: no such column: nope"},
         "#1 failed, 0 ran | 0 changed, # ms | saved"},
        {&kLatin1,
         "SELECT '\xE9\xE9', nope",
         {"> SELECT '\xE9\xE9', nope", "               ^", "Error: no such column: nope"},
         "#1 failed, 0 ran | 0 changed, # ms | saved"},
        {&kDbcs,
         "SELECT '" + kKanaDbcs + "', nope",
         {"> SELECT '" + kKanaDbcs + "', nope", "                   ^", "Error: no such column: nope"},
         "#1 failed, 0 ran | 0 changed, # ms | saved"},
        {&kLatin1,
         "CREATE TABLE u(a UNIQUE); INSERT INTO u VALUES(1); INSERT INTO u VALUES(1); SELECT 4",
         {"> INSERT INTO u VALUES(1);", "Error: UNIQUE constraint failed: u.a"},
         "#3 failed, 2 ran | 1 changed, # ms | unsaved changes"},
        {&kLatin1,
         "SELECT (1",
         {"> SELECT (1", "Error: incomplete input"},
         "#1 failed, 0 ran | 0 changed, # ms | saved"},
        {&kLatin1,
         ".frobnicate",
         {"> .frobnicate", "Error: unknown command .frobnicate (.help lists the commands)"},
         "#1 failed, 0 ran | 0 changed, # ms | saved"},
        {&kLatin1,
         "SAVE now",
         {"> SAVE now", "  ^", "Error: near \"SAVE\": syntax error"},
         "#1 failed, 0 ran | 0 changed, # ms | saved"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        Engine e(*c.codec);
        ASSERT_TRUE(e.Open(":memory:"));
        EXPECT_FALSE(e.Run(c.command));
        ASSERT_GE(e.out.size(), c.out.size());
        EXPECT_EQ(Lines(e.out.end() - static_cast<long>(c.out.size()), e.out.end()), c.out);
        EXPECT_EQ(e.Side(), c.side);
    }
}

TEST(SqliteErrors, AnotherHolderOfTheDatabaseGivesDatabaseIsLocked) {
    TempFile file;
    Engine holder;
    ASSERT_TRUE(holder.Open(file.path));
    ASSERT_TRUE(holder.Run("CREATE TABLE t(a); SAVE; INSERT INTO t VALUES(1)")); // holds the write lock
    Engine e;
    ASSERT_TRUE(e.Open(file.path));
    EXPECT_FALSE(e.Run("INSERT INTO t VALUES(2)"));
    EXPECT_EQ(e.out.back(), "Error: database is locked");
    EXPECT_EQ(e.Side().substr(e.Side().rfind(" | ") + 3), "saved");
    ASSERT_TRUE(holder.Run("SAVE"));
    ASSERT_TRUE(e.Run("BEGIN; SELECT count(*) FROM t")); // now a reader holds it
    EXPECT_FALSE(holder.Run("INSERT INTO t VALUES(3); SAVE"));
    EXPECT_EQ(
        Lines(holder.out.end() - 2, holder.out.end()),
        (Lines{"Error: database is locked", "Not saved: the changes are still unsaved; SAVE again later."}));
    ASSERT_TRUE(e.Run("ROLLBACK"));
    ASSERT_TRUE(holder.Run("SAVE"));
    EXPECT_EQ(holder.out.back(), "Saved 1 statement's changes.");
}

} // namespace
