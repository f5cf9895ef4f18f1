// The engine's core on the host. The transaction behind SAVE.
#include "core_test_support.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

namespace {

using namespace kovtest;

TEST(SqliteTransactions, SaveRollbackBeginAndSavepoints) {
    struct Step {
        const char *command;
        bool ok;
        Lines last;        // the output pane's last lines
        const char *state; // how the status line ends
    };
    struct Case {
        const char *what;
        std::vector<Step> steps;
    } cases[] = {
        {"a change opens the transaction; SAVE ends it",
         {{"INSERT INTO t VALUES(1)", true, {"1 row changed."}, "unsaved changes"},
          {"SELECT count(*) FROM t", true, {"(1 row)"}, "unsaved changes"},
          {"save",
           true,
           {"> SAVE", "Saved 1 statement's changes (the database is in memory: it ends with the session)."},
           "saved"},
          {"SAVE;", true, {"Nothing to save."}, "saved"}}},
        {"ROLLBACK discards what is not saved",
         {{"INSERT INTO t VALUES(1); INSERT INTO t VALUES(2)", true, {"1 row changed."}, "unsaved changes"},
          {"ROLLBACK", true, {"Rolled back: 2 statements' changes discarded."}, "saved"},
          {"SELECT count(*) AS n FROM t", true, {"0", "(1 row)"}, "saved"},
          {"ROLLBACK TRANSACTION", true, {"Nothing to roll back."}, "saved"}}},
        {"COMMIT and END act as SAVE",
         {{"INSERT INTO t VALUES(1); COMMIT",
           true,
           {"Saved 1 statement's changes (the database is in memory: it ends with the session)."},
           "saved"},
          {"UPDATE t SET a = 2; END TRANSACTION;",
           true,
           {"Saved 1 statement's changes (the database is in memory: it ends with the session)."},
           "saved"},
          {"COMMIT", true, {"Nothing to save."}, "saved"}}},
        {"BEGIN while a transaction is open changes nothing",
         {{"INSERT INTO t VALUES(1)", true, {"1 row changed."}, "unsaved changes"},
          {"BEGIN",
           true,
           {"A transaction is already open (changes since the last SAVE): BEGIN changes nothing."},
           "unsaved changes"},
          {"BEGIN IMMEDIATE; SAVE",
           true,
           {"Saved 1 statement's changes (the database is in memory: it ends with the session)."},
           "saved"},
          {"BEGIN", true, {"Done."}, "unsaved changes"},
          {"ROLLBACK", true, {"Rolled back: 0 statements' changes discarded."}, "saved"}}},
        {"savepoints work inside the transaction; RELEASE does not save",
         {{"SAVEPOINT a; INSERT INTO t VALUES(1); SAVEPOINT b; INSERT INTO t VALUES(2); ROLLBACK TO b",
           true,
           {"Done."},
           "unsaved changes"},
          {"RELEASE a", true, {"Done."}, "unsaved changes"},
          {"SELECT group_concat(a) AS v FROM t", true, {"'1'", "(1 row)"}, "unsaved changes"},
          {"ROLLBACK", true, {"Rolled back: 2 statements' changes discarded."}, "saved"}}},
        {"a statement that cannot run in a transaction says to save first",
         {{"INSERT INTO t VALUES(1)", true, {"1 row changed."}, "unsaved changes"},
          {"VACUUM",
           false,
           {"Error: cannot VACUUM from within a transaction",
            "This statement cannot run while changes are unsaved: SAVE (or ROLLBACK) first."},
           "unsaved changes"},
          {"SAVE; VACUUM", true, {"> VACUUM", "Done."}, "saved"}}},
        {"the journal mode changes outside a transaction, else SAVE comes first",
         {{"PRAGMA journal_mode = TRUNCATE", true, {"memory", "(1 row)"}, "saved"},
          {"INSERT INTO t VALUES(1); VACUUM",
           false,
           {"This statement cannot run while changes are unsaved: SAVE (or ROLLBACK) first."},
           "unsaved changes"}}},
        {"a change that changes no row leaves nothing to save",
         {{"DELETE FROM t", true, {"0 rows changed."}, "unsaved changes"},
          {"SAVE",
           true,
           {"Saved 0 statements' changes (the database is in memory: it ends with the session)."},
           "saved"}}},
        {"a failed first change leaves no transaction behind",
         {{"INSERT INTO t VALUES(1, 2)",
           false,
           {"Error: table t has 1 columns but 2 values were supplied"},
           "saved"},
          {"INSERT INTO nowhere VALUES(1)", false, {"Error: no such table: nowhere"}, "saved"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Engine e;
        ASSERT_TRUE(e.Open(":memory:"));
        ASSERT_TRUE(e.Run("CREATE TABLE t(a UNIQUE); SAVE"));
        for (const Step &step : c.steps) {
            SCOPED_TRACE(step.command);
            EXPECT_EQ(e.Run(step.command), step.ok);
            ASSERT_GE(e.out.size(), step.last.size());
            EXPECT_EQ(Lines(e.out.end() - static_cast<long>(step.last.size()), e.out.end()), step.last);
            const std::string side = e.Side();
            EXPECT_EQ(side.substr(side.rfind(" | ") + 3), step.state) << side;
        }
    }
}

TEST(SqliteTransactions, SavedChangesLastAndUnsavedOnesAreDiscardedAtStop) {
    TempFile file;
    {
        Engine e;
        ASSERT_TRUE(e.Open(file.path));
        ASSERT_TRUE(e.Run("CREATE TABLE t(a); INSERT INTO t VALUES('kept'); SAVE"));
        ASSERT_TRUE(e.Run("INSERT INTO t VALUES('lost'); UPDATE t SET a = 'changed'"));
        e.out.clear();
        EXPECT_TRUE(kovsql::CloseDatabase(e.session));
        EXPECT_EQ(e.out, Lines{"Stopped: 2 statements' changes not saved and discarded."});
    }
    Engine e;
    ASSERT_TRUE(e.Open(file.path));
    e.out.clear();
    kovsql::WriteStartLines(e.session);
    EXPECT_EQ(e.out[0], "SQLite " SQLITE_VERSION ", database " + file.path + ": 1 table");
    ASSERT_TRUE(e.Run("SELECT a FROM t"));
    EXPECT_EQ(e.out, (Lines{"> SELECT a FROM t", "a", "----", "kept", "(1 row)"}));
    e.out.clear();
    EXPECT_TRUE(kovsql::CloseDatabase(e.session));
    EXPECT_EQ(e.out, Lines{}); // nothing unsaved: nothing said
}

} // namespace
