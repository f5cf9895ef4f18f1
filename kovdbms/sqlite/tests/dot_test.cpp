// The engine's core on the host. Dot commands.
#include "sqlite/tests/sqlite_test_support.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

namespace {

using namespace kovtest;

// Each Run replaces e.out, so the whole vector can be compared with what one command text wrote,
// even after earlier runs on the same engine.
TEST(SqliteDot, HelpTablesSchemaIndexes) {
    Engine e;
    ASSERT_TRUE(e.Open(":memory:"));
    ASSERT_TRUE(e.Run(".tables\n.schema\n.indexes"));
    // Each dot command is echoed behind "> ", and an empty catalog is answered with a line of its
    // own, never with silence.
    EXPECT_EQ(e.out,
              (Lines{"> .tables", "(no tables)", "> .schema", "(no tables)", "> .indexes", "(no indexes)"}));
    // Table b is made before a, so the sorted lists below cannot come from the order of creation.
    ASSERT_TRUE(e.Run("CREATE TABLE b(x);\nCREATE TABLE a(\n  y INTEGER\n);\nCREATE INDEX a_y ON a(y);\n"
                      "CREATE VIEW v AS SELECT 1;"));
    // Only .tables takes a pattern: a% keeps a and drops b and v. Naming a table in .schema brings
    // its indexes along.
    ASSERT_TRUE(e.Run(".tables\n.tables a%\n.schema a\n.indexes b\n.indexes"));
    EXPECT_EQ(e.out, (Lines{"> .tables", "a", "b", "v", "> .tables a%", "a", "> .schema a", "CREATE TABLE a(",
                            "  y INTEGER", ");", "CREATE INDEX a_y ON a(y);", "> .indexes b", "(no indexes)",
                            "> .indexes", "a_y"}));
    ASSERT_TRUE(e.Run(".help"));
    EXPECT_GT(e.out.size(), 5u);
    ASSERT_TRUE(e.Run(".quit"));
    // rfind with position 0 can match only at the start, so this tests a prefix and leaves the
    // rest of the line free.
    EXPECT_EQ(e.out.back().rfind("KovAPI closes with File > Exit", 0), 0u);
    // Two bare words are not one name; a name with blanks has to be quoted.
    EXPECT_FALSE(e.Run(".schema a b"));
}

// .schema and .indexes take a name as written, whole (quotes keep its blanks), and match it exactly:
// '_' and '%' are letters of the name, not patterns.
TEST(SqliteDot, SchemaAndIndexesByExactName) {
    Engine e;
    ASSERT_TRUE(e.Open(":memory:"));
    // As a LIKE pattern, a_b would match axb too, so the twin table and its index reveal any
    // matching by pattern.
    ASSERT_TRUE(e.Run("CREATE TABLE \"My Table\"(a);\nCREATE TABLE a_b(x);\nCREATE TABLE axb(x);\n"
                      "CREATE INDEX i_ab ON a_b(x);\nCREATE INDEX i_axb ON axb(x);"));
    // Exact does not mean case-sensitive: A_B still finds a_b.
    ASSERT_TRUE(e.Run(".schema \"My Table\"\n.schema a_b\n.indexes a_b\n.indexes A_B\n.schema a%"));
    EXPECT_EQ(e.out, (Lines{"> .schema \"My Table\"", "CREATE TABLE \"My Table\"(a);", "> .schema a_b",
                            "CREATE TABLE a_b(x);", "CREATE INDEX i_ab ON a_b(x);", "> .indexes a_b", "i_ab",
                            "> .indexes A_B", "i_ab", "> .schema a%", "(nothing named a%)"}));
}

// The rows of every path count for the Stop window's "rows so far".
TEST(SqliteDot, EveryModeCountsItsRowsForTheStopWindow) {
    Engine e;
    ASSERT_TRUE(e.Open(":memory:"));
    kovsql::Progress progress;
    e.session.command.progress = &progress;
    for (const char *mode : {"table", "csv", "list", "line"}) {
        // Without the reset, a mode that counted nothing could pass on the 7 left by the mode
        // before it.
        progress.rows = 0;
        ASSERT_TRUE(e.Run(std::string(".mode ") + mode + "\nSELECT value FROM generate_series(1, 7)"));
        EXPECT_EQ(progress.rows.load(), 7) << mode;
    }
}

// .schema writes each statement after what it names, so that its text runs again on an empty database
// and makes the same schema; a tab in a statement stays a tab.
TEST(SqliteDot, SchemaRunsAgainAndMakesTheSameSchema) {
    // The names sort against the dependencies: a_view reads b_names, and a_zoo writes to log.
    // AUTOINCREMENT also makes SQLite add its sqlite_sequence table, which .schema must leave out
    // because SQLite refuses a CREATE TABLE of that name.
    const std::string made =
        "CREATE TABLE zoo(id INTEGER PRIMARY KEY, name TEXT);\n"
        "CREATE TABLE log(msg TEXT,\n\tat TEXT DEFAULT 'x');\n"
        "CREATE TRIGGER a_zoo AFTER INSERT ON zoo BEGIN INSERT INTO log(msg) VALUES (new.name); END;\n"
        "CREATE VIEW b_names AS SELECT name FROM zoo;\n"
        "CREATE VIEW a_view AS SELECT * FROM b_names;\n"
        "CREATE INDEX zoo_name ON zoo(name);\n"
        "CREATE TABLE seq(id INTEGER PRIMARY KEY AUTOINCREMENT, v);\n"
        "INSERT INTO seq(v) VALUES (1);\n"
        "CREATE TRIGGER v_ins INSTEAD OF INSERT ON a_view BEGIN SELECT 1; END;\n"
        "CREATE INDEX a_first ON log(at);";
    // The root page is left out because it depends on the order of creation, which differs in the
    // replay; sorting by name removes that order from the rows as well.
    const char *query = "SELECT type, name, tbl_name, sql FROM sqlite_schema ORDER BY name";
    Engine e;
    ASSERT_TRUE(e.Open(":memory:"));
    ASSERT_TRUE(e.Run(made));
    ASSERT_TRUE(e.Run(".schema"));
    // The first line is the echo of the command, which is not SQL and would break the replay.
    const Lines schema(e.out.begin() + 1, e.out.end());
    // Tables come first, then indexes, table triggers, views and the views' triggers; v_ins can
    // only be last, since it needs a_view.
    EXPECT_EQ(
        schema,
        (Lines{"CREATE TABLE zoo(id INTEGER PRIMARY KEY, name TEXT);", "CREATE TABLE log(msg TEXT,",
               "\tat TEXT DEFAULT 'x');", "CREATE TABLE seq(id INTEGER PRIMARY KEY AUTOINCREMENT, v);",
               "CREATE INDEX zoo_name ON zoo(name);", "CREATE INDEX a_first ON log(at);",
               "CREATE TRIGGER a_zoo AFTER INSERT ON zoo BEGIN INSERT INTO log(msg) VALUES (new.name); END;",
               "CREATE VIEW b_names AS SELECT name FROM zoo;", "CREATE VIEW a_view AS SELECT * FROM b_names;",
               "CREATE TRIGGER v_ins INSTEAD OF INSERT ON a_view BEGIN SELECT 1; END;"}));
    ASSERT_TRUE(e.Run(query));
    const Lines want(e.out.begin() + 1, e.out.end());
    std::string text;
    for (const std::string &line : schema) {
        text += line + "\n";
    }
    Engine again;
    ASSERT_TRUE(again.Open(":memory:"));
    ASSERT_TRUE(again.Run(text)) << again.out.back();
    ASSERT_TRUE(again.Run(query));
    EXPECT_EQ(Lines(again.out.begin() + 1, again.out.end()), want);
}

} // namespace
