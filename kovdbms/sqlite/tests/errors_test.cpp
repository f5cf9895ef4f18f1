// The engine's core on the host. Errors: SQLite's message, the statement and where.
#include "sqlite/tests/sqlite_test_support.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

namespace {

using namespace kovtest;

// Every case fails on purpose, on a fresh engine with the case's own codec, so neither rows nor
// unsaved changes pass from one to the next. The mark is counted in screen cells, not in SQLite's
// UTF-8 bytes: in the Latin-1 case it stands after 2 cells of prompt, 7 of "SELECT ", 4 of the
// quoted text and 2 of ", ", which makes 15, where UTF-8 bytes would give 17.
TEST(SqliteErrors, MessageStatementAndWhere) {
    struct Case {
        const kovsql::Codec *codec;
        std::string command;
        Lines out;
        // The failed statement's number, those that ran before it, and what remains. In the UNIQUE
        // case 2 ran, yet 0 changed, because the failure undoes the whole command.
        const char *side;
    } cases[] = {
        {&kLatin1,
         "SELECT 1;\nSELEC 2;\nSELECT 3",
         {"> SELECT 1;", "1", "-", "1", "(1 row)", "> SELEC 2;", "  ^",
          "Error: near \"SELEC\": syntax error"},
         "#2 failed, 1 ran | 0 changed, # ms | saved"},
        {&kLatin1,
         "SELECT nope\n  FROM (SELECT 1 AS a)",
         {"> SELECT nope", "    FROM (SELECT 1 AS a)", "line 1: SELECT nope", "               ^",
          "Error: no such column: nope"},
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
         {"> INSERT INTO u VALUES(1);", "Error: UNIQUE constraint failed: u.a",
          "Nothing of this command was kept: statement 3 failed."},
         "#3 failed, 2 ran | 0 changed, # ms | saved"},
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
        // This has to stop the test: with fewer lines than expected, the subtraction below would
        // step before the start of the vector.
        ASSERT_GE(e.out.size(), c.out.size());
        EXPECT_EQ(Lines(e.out.end() - static_cast<long>(c.out.size()), e.out.end()), c.out);
        EXPECT_EQ(e.Side(), c.side);
    }
}

// The mark finds the error in a statement of any length: right under the echo's last line when it is
// near, else under the line that holds it, shown again and cut around the error when it is long.
TEST(SqliteErrors, TheMarkPointsAtTheErrorInAStatementOfAnyLength) {
    std::string many = "(1)"; // a query full of ')'
    std::string sums;
    std::string kana;
    // The texts get different lengths: sums stops after 50 terms, or 200 characters, and kana
    // after 20 copies, each long enough to be cut.
    for (int i = 0; i < 100; ++i) {
        many += ", (" + std::to_string(i) + ")";
        sums += i < 50 ? "1 + " : "";
        kana += i < 20 ? kKanaDbcs : "";
    }
    // The cut line keeps 47 cells before the error, and up to 47 from it onwards: ") + 1 FROM
    // nowhere, " is 20 cells and 27 more follow before the closing dots. With many ')' in the
    // text, looking for the reported token would mark the wrong one; only the offset finds it.
    const std::string tail = many.substr(many.size() - 47);
    const std::string under = std::string(58, ' ') + "^"; // "line 1: ..." and 47 cells
    struct Case {
        const kovsql::Codec *codec;
        std::string command;
        Lines out; // the last lines
    } cases[] = {
        {&kLatin1, "SELECT 1,\n  2,\n  nope", {"    2,", "    nope", "    ^", "Error: no such column: nope"}},
        {&kLatin1,
         "SELECT 1,\n  nope,\n  3",
         {"    3", "line 2:   nope,", "          ^", "Error: no such column: nope"}},
        {&kLatin1,
         "SELECT " + many + ")",
         {"line 1: ..." + tail + ")", under, "Error: near \")\": syntax error"}},
        {&kLatin1,
         "SELECT " + many + ") + 1 FROM nowhere, " + many,
         {"line 1: ..." + tail + ") + 1 FROM nowhere, " + many.substr(0, 27) + "...", under,
          "Error: near \")\": syntax error"}},
        {&kLatin1,
         "SELECT " + many + " AS v,\n  " + sums + "nope AS w",
         {"line 2: ..." + sums.substr(sums.size() - 47) + "nope AS w", under, "Error: no such column: nope"}},
        {&kLatin1,
         "SELECT " + std::string(150, ' ') + "nope",
         {"line 1: ..." + std::string(47, ' ') + "nope", under, "Error: no such column: nope"}},
        {&kDbcs,
         "SELECT '" + kana + "', nope",
         {"line 1: ...\x82\x46" + kana.substr(0, 7 * kKanaDbcs.size()) + "', nope", under,
          "Error: no such column: nope"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command.substr(0, 80));
        Engine e(*c.codec);
        ASSERT_TRUE(e.Open(":memory:"));
        EXPECT_FALSE(e.Run(c.command));
        ASSERT_GE(e.out.size(), c.out.size());
        EXPECT_EQ(Lines(e.out.end() - static_cast<long>(c.out.size()), e.out.end()), c.out);
    }
}

TEST(SqliteErrors, AnotherHolderOfTheDatabaseGivesDatabaseIsLocked) {
    // A real file is needed, since each ":memory:" database is private to its connection. Declared
    // first, it is destroyed after both engines.
    TempFile file;
    Engine holder;
    ASSERT_TRUE(holder.Open(file.path));
    // SAVE makes the table visible to the second engine; the INSERT after it opens a new
    // transaction that stays open when Run returns.
    ASSERT_TRUE(holder.Run("CREATE TABLE t(a); SAVE; INSERT INTO t VALUES(1)")); // holds the write lock
    Engine e;
    ASSERT_TRUE(e.Open(file.path));
    EXPECT_FALSE(e.Run("INSERT INTO t VALUES(2)"));
    EXPECT_EQ(e.out.back(), "Error: database is locked");
    // The last field follows the final " | ", which is 3 characters long. The refused engine has
    // nothing pending, so it reads as saved.
    EXPECT_EQ(e.Side().substr(e.Side().rfind(" | ") + 3), "saved");
    ASSERT_TRUE(holder.Run("SAVE"));
    // BEGIN alone takes no lock; the SELECT takes the shared one, and the open transaction keeps
    // it. A reader lets the holder's INSERT run but blocks its commit, so the failure comes at
    // statement 2.
    ASSERT_TRUE(e.Run("BEGIN; SELECT count(*) FROM t")); // now a reader holds it
    // The failed SAVE fails its command: the INSERT before it is undone, so the same text can run again.
    EXPECT_FALSE(holder.Run("INSERT INTO t VALUES(3); SAVE"));
    EXPECT_EQ(
        Lines(holder.out.end() - 3, holder.out.end()),
        (Lines{"Error: database is locked", "Not saved: the changes are still unsaved; SAVE again later.",
               "Nothing of this command was kept: statement 2 failed."}));
    ASSERT_TRUE(e.Run("ROLLBACK"));
    ASSERT_TRUE(holder.Run("INSERT INTO t VALUES(3); SAVE"));
    // One statement, not two: the INSERT of the failed attempt was undone and does not count.
    EXPECT_EQ(holder.out.back(), "Saved 1 statement's changes.");
    ASSERT_TRUE(holder.Run("SELECT group_concat(a) AS v FROM t"));
    EXPECT_EQ(holder.out[3], "1,3");
}

// The dot commands read the catalog as any statement does: when another program holds the database,
// they fail with SQLite's message instead of showing nothing.
TEST(SqliteErrors, DotCommandsSayTheDatabaseIsLocked) {
    TempFile file;
    Engine e;
    ASSERT_TRUE(e.Open(file.path));
    // Without SAVE this engine would still hold the write lock itself, and BEGIN EXCLUSIVE below
    // would fail.
    ASSERT_TRUE(e.Run("CREATE TABLE t(a); CREATE INDEX t_a ON t(a); SAVE"));
    sqlite3 *other = nullptr;
    ASSERT_EQ(sqlite3_open(file.path.c_str(), &other), SQLITE_OK);
    // EXCLUSIVE keeps readers out as well; a plain write lock would still let the catalog be read.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    for (const char *dot : {".tables", ".schema", ".indexes", ".schema t", ".tables t%"}) {
        SCOPED_TRACE(dot);
        EXPECT_FALSE(e.Run(dot));
        // The whole output is compared, so a "(no tables)" beside the error would fail too.
        EXPECT_EQ(e.out, (Lines{std::string("> ") + dot, "Error: database is locked"}));
        EXPECT_EQ(e.Side(), "#1 failed, 0 ran | 0 changed, # ms | saved");
    }
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // The same engine recovers without being opened again once the other connection has let go.
    ASSERT_TRUE(e.Run(".tables\n.indexes"));
    EXPECT_EQ(e.out, (Lines{"> .tables", "t", "> .indexes", "t_a"}));
}

} // namespace
