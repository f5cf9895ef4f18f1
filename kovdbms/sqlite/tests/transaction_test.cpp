// The engine's core on the host. The transaction behind SAVE.
#include "sqlite/tests/sqlite_test_support.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

namespace {

using namespace kovtest;

// Each case is a script on a database of its own. Its steps share one session, so a step starts
// from the transaction, savepoints and rows that the steps before it left, and their order
// matters.
TEST(SqliteTransactions, SaveRollbackBeginAndSavepoints) {
    // Only as many lines as last holds are compared, counted from the end of the output, so an
    // empty list checks no output at all. A step with ok false may still leave unsaved changes:
    // those of earlier commands survive the failure.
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
          {"BEGIN", true, {"Done."}, "saved"},
          {"ROLLBACK", true, {"Rolled back: nothing was unsaved."}, "saved"}}},
        {"savepoints work inside the transaction; RELEASE does not save",
         {{"SAVEPOINT a; INSERT INTO t VALUES(1); SAVEPOINT b; INSERT INTO t VALUES(2); ROLLBACK TO b",
           true,
           {"Rolled back to b: 1 statement's changes undone."},
           "unsaved changes"},
          {"RELEASE a", true, {"Done."}, "unsaved changes"},
          {"SELECT group_concat(a) AS v FROM t", true, {"'1'", "(1 row)"}, "unsaved changes"},
          {"ROLLBACK", true, {"Rolled back: 1 statement's changes discarded."}, "saved"}}},
        {"ROLLBACK TO counts what it undid, per savepoint, across commands; SAVE counts what is left",
         {{"INSERT INTO t VALUES(1); SAVEPOINT a", true, {"Done."}, "unsaved changes"},
          {"INSERT INTO t VALUES(2); SAVEPOINT \"B b\"; UPDATE t SET a = a + 10",
           true,
           {"2 rows changed."},
           "unsaved changes"},
          {"ROLLBACK TO SAVEPOINT \"B b\"",
           true,
           {"Rolled back to B b: 1 statement's changes undone."},
           "unsaved changes"},
          {"ROLLBACK TRANSACTION TO a",
           true,
           {"Rolled back to a: 1 statement's changes undone."},
           "unsaved changes"},
          {"ROLLBACK TO a", true, {"Rolled back to a: 0 statements' changes undone."}, "unsaved changes"},
          {"SAVE",
           true,
           {"Saved 1 statement's changes (the database is in memory: it ends with the session)."},
           "saved"}}},
        {"a statement that cannot run in a transaction says to save first",
         {{"INSERT INTO t VALUES(1)", true, {"1 row changed."}, "unsaved changes"},
          {"VACUUM",
           false,
           {"Error: cannot VACUUM from within a transaction",
            "This statement cannot run while changes are unsaved: SAVE (or ROLLBACK) first."},
           "unsaved changes"},
          {"SAVE; VACUUM", true, {"> VACUUM", "Done."}, "saved"},
          {"VACUUM INTO ':memory:'", true, {"Done."}, "saved"},
          {"INSERT INTO t VALUES(2); VACUUM",
           false,
           {"This statement cannot run while changes are unsaved: SAVE (or ROLLBACK) first.",
            "Nothing of this command was kept: statement 2 failed."},
           "saved"}}},
        {"pragmas that SQLite ignores inside a transaction say so",
         {{"INSERT INTO t VALUES(1); PRAGMA foreign_keys = OFF",
           false,
           {"Error: PRAGMA foreign_keys changes nothing inside a transaction.",
            "This statement cannot run while changes are unsaved: SAVE (or ROLLBACK) first.",
            "Nothing of this command was kept: statement 2 failed."},
           "saved"},
          {"INSERT INTO t VALUES(1)", true, {"1 row changed."}, "unsaved changes"},
          {"PRAGMA main.journal_mode('truncate')",
           false,
           {"Error: PRAGMA journal_mode changes nothing inside a transaction.",
            "This statement cannot run while changes are unsaved: SAVE (or ROLLBACK) first."},
           "unsaved changes"},
          {"PRAGMA foreign_keys", true, {"           1", "(1 row)"}, "unsaved changes"},
          {"SAVE; PRAGMA foreign_keys = OFF; PRAGMA foreign_keys",
           true,
           {"           0", "(1 row)"},
           "saved"}}},
        {"the journal modes without a journal on disk are refused",
         {{"PRAGMA journal_mode = MEMORY",
           false,
           {"Error: journal mode MEMORY is refused: without the journal file on disk, a failed statement or "
            "a "
            "crash while saving can leave the database damaged. The journal mode stays as it is."},
           "saved"},
          {"PRAGMA journal_mode='off'",
           false,
           {"Error: journal mode OFF is refused: without the journal file on disk, a failed statement or a "
            "crash while saving can leave the database damaged. The journal mode stays as it is."},
           "saved"}}},
        {"the journal mode changes outside a transaction, else SAVE comes first",
         {{"PRAGMA journal_mode = TRUNCATE", true, {"memory", "(1 row)"}, "saved"},
          {"PRAGMA journal_mode; SAVE", true, {"Nothing to save."}, "saved"},
          {"INSERT INTO t VALUES(1); PRAGMA journal_mode; PRAGMA cache_size = 100; PRAGMA user_version = 7",
           true,
           {"Done."},
           "unsaved changes"},
          {"SAVE",
           true,
           {"Saved 2 statements' changes (the database is in memory: it ends with the session)."},
           "saved"},
          {"PRAGMA temp_store = MEMORY; PRAGMA temp_store", true, {"         2", "(1 row)"}, "saved"},
          {"SAVEPOINT lone", true, {"Done."}, "saved"},
          {"SAVE", true, {"Nothing to save."}, "saved"},
          {"RELEASE lone", false, {"Error: no such savepoint: lone"}, "saved"}}},
        {"a change that changes no row leaves nothing to save, and no transaction",
         {{"DELETE FROM t", true, {"0 rows changed."}, "saved"},
          {"SAVE", true, {"Nothing to save."}, "saved"},
          {"DELETE FROM t; VACUUM", true, {"Done."}, "saved"}}},
        {"a failed statement undoes its whole command, which can then run again as it was",
         {{"INSERT INTO t VALUES(1); SAVE", true, {}, "saved"},
          {"CREATE TABLE u(b); INSERT INTO u VALUES(1); UPDATE t SET a = a + 1; INSERT INTO t VALUES(2)",
           false,
           {"Error: UNIQUE constraint failed: t.a", "Nothing of this command was kept: statement 4 failed."},
           "saved"},
          {"CREATE TABLE u(b); INSERT INTO u VALUES(1); UPDATE t SET a = a + 1; INSERT INTO t VALUES(3)",
           true,
           {"1 row changed."},
           "unsaved changes"},
          {"SELECT group_concat(a) AS v FROM t", true, {"2,3", "(1 row)"}, "unsaved changes"},
          {"INSERT INTO u VALUES(2); SELECT nope",
           false,
           {"Nothing of this command was kept: statement 2 failed."},
           "unsaved changes"},
          {"SELECT count(*) AS n FROM u", true, {"1", "(1 row)"}, "unsaved changes"},
          {"SELECT 1; SELECT nope", false, {"Error: no such column: nope"}, "unsaved changes"},
          {"INSERT INTO u VALUES(2); .nothing",
           false,
           {"Error: unknown command .nothing (.help lists the commands)",
            "Nothing of this command was kept: statement 2 failed."},
           "unsaved changes"}}},
        {"SAVE, COMMIT and ROLLBACK inside a command keep what came before them; a later failure undoes the "
         "rest",
         {{"INSERT INTO t VALUES(1); SAVE; INSERT INTO t VALUES(2); INSERT INTO t VALUES(1)",
           false,
           {"Error: UNIQUE constraint failed: t.a",
            "Nothing of this command after statement 2 was kept: statement 4 failed."},
           "saved"},
          {"INSERT INTO t VALUES(5); ROLLBACK; INSERT INTO t VALUES(6); COMMIT; INSERT INTO t VALUES(7); "
           "INSERT INTO t VALUES(1)",
           false,
           {"Error: UNIQUE constraint failed: t.a",
            "Nothing of this command after statement 4 was kept: statement 6 failed."},
           "saved"},
          {"SELECT group_concat(a) AS v FROM t", true, {"1,6", "(1 row)"}, "saved"}}},
        {"the user's savepoints inside a failed command go with it; RELEASE of an older one keeps what came "
         "before",
         {{"INSERT INTO t VALUES(1); SAVEPOINT a; INSERT INTO t VALUES(2)",
           true,
           {"1 row changed."},
           "unsaved changes"},
          {"SAVEPOINT b; INSERT INTO t VALUES(3); INSERT INTO t VALUES(3)",
           false,
           {"Nothing of this command was kept: statement 3 failed."},
           "unsaved changes"},
          {"ROLLBACK TO b", false, {"Error: no such savepoint: b"}, "unsaved changes"},
          {"INSERT INTO t VALUES(4); RELEASE a; INSERT INTO t VALUES(5); INSERT INTO t VALUES(5)",
           false,
           {"Nothing of this command after statement 2 was kept: statement 4 failed."},
           "unsaved changes"},
          {"SELECT group_concat(a) AS v FROM t", true, {"1,2,4", "(1 row)"}, "unsaved changes"},
          {"SAVE",
           true,
           {"Saved 3 statements' changes (the database is in memory: it ends with the session)."},
           "saved"}}},
        {"a failed first change leaves no transaction behind",
         {{"INSERT INTO t VALUES(1, 2)",
           false,
           {"Error: table t has 1 columns but 2 values were supplied"},
           "saved"},
          {"INSERT INTO nowhere VALUES(1)", false, {"Error: no such table: nowhere"}, "saved"}}},
    };
    // How the counts per savepoint come about: after INSERT, SAVEPOINT a, INSERT, SAVEPOINT "B b"
    // and UPDATE, going back to B b undoes the UPDATE, 1 statement. Going back to a then undoes
    // the second INSERT, again 1, and repeating it undoes 0. SAVE is left with the first INSERT
    // and reports 1.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Engine e;
        ASSERT_TRUE(e.Open(":memory:"));
        // UNIQUE gives the steps a statement that fails while it runs, by inserting a value that
        // is already there. SAVE puts the table outside the steps' transactions, so a ROLLBACK in
        // a step cannot take the table away with the rows.
        ASSERT_TRUE(e.Run("CREATE TABLE t(a UNIQUE); SAVE"));
        // A failure goes back to the last SAVE, COMMIT or ROLLBACK inside its command. In INSERT
        // 5, ROLLBACK, INSERT 6, COMMIT, INSERT 7, INSERT 1, the sixth statement fails on the 1
        // saved earlier. The 5 was rolled back, the 6 was committed by statement 4, and the 7 is
        // undone, so t holds 1 and 6.
        for (const Step &step : c.steps) {
            SCOPED_TRACE(step.command);
            EXPECT_EQ(e.Run(step.command), step.ok);
            // Must stop the test when it fails: with fewer lines than expected, the iterator below
            // would start before the beginning of the output.
            ASSERT_GE(e.out.size(), step.last.size());
            EXPECT_EQ(Lines(e.out.end() - static_cast<long>(step.last.size()), e.out.end()), step.last);
            const std::string side = e.Side();
            // The state is what follows the last separator, 3 characters long. If there are not
            // three status lines, Side gives a text without a separator; npos + 3 then wraps round
            // to 2, and the remainder matches no state, so the check fails and prints the whole
            // text.
            EXPECT_EQ(side.substr(side.rfind(" | ") + 3), step.state) << side;
        }
    }
}

// One engine writes and closes, then a second one opens the same file, so what it reads can only
// have come from the disk.
TEST(SqliteTransactions, SavedChangesLastAndUnsavedOnesAreDiscardedAtStop) {
    // Declared before the engines, so it is destroyed after them: the file is removed once the
    // connections to it are closed.
    TempFile file;
    {
        Engine e;
        ASSERT_TRUE(e.Open(file.path));
        ASSERT_TRUE(e.Run("CREATE TABLE t(a); INSERT INTO t VALUES('kept'); SAVE"));
        // The UPDATE also touches the saved row. The later SELECT therefore shows two things: the
        // new row is gone and the old one has its saved value back.
        ASSERT_TRUE(e.Run("INSERT INTO t VALUES('lost'); UPDATE t SET a = 'changed'"));
        // Closing adds its lines to the pane without clearing it, as Run would, so the lines of
        // the last command have to go first.
        e.out.clear();
        // The destructor closes the session once more at the end of the block, so CloseDatabase
        // has to accept a session that is already closed.
        EXPECT_TRUE(kovsql::CloseDatabase(e.session));
        EXPECT_EQ(e.out, Lines{"Stopped: 2 statements' changes not saved and discarded."});
    }
    Engine e;
    ASSERT_TRUE(e.Open(file.path));
    e.out.clear();
    kovsql::WriteStartLines(e.session);
    // This engine has run nothing yet, so the one table it reports is the one the first engine
    // saved.
    EXPECT_EQ(e.out[0], "SQLite " SQLITE_VERSION ", database " + file.path + ": 1 table");
    ASSERT_TRUE(e.Run("SELECT a FROM t"));
    EXPECT_EQ(e.out, (Lines{"> SELECT a FROM t", "a", "----", "kept", "(1 row)"}));
    e.out.clear();
    // The SELECT before it opened nothing that would have to be discarded.
    EXPECT_TRUE(kovsql::CloseDatabase(e.session));
    EXPECT_EQ(e.out, Lines{}); // nothing unsaved: nothing said
}

} // namespace

namespace {

using namespace kovtest;

// Nothing the engine did leaves a transaction of its own open: another program can write.
TEST(SqliteTransactions, NoEmptyTransactionHoldsTheLock) {
    TempFile file;
    Engine e;
    ASSERT_TRUE(e.Open(file.path));
    ASSERT_TRUE(e.Run("CREATE TABLE t(a UNIQUE); INSERT INTO t VALUES(1); SAVE"));
    const char *commands[] = {"VACUUM", "INSERT INTO t VALUES(1)", "DELETE FROM t WHERE a = 5",
                              "PRAGMA journal_mode", "VACUUM INTO '" /* file */};
    for (const char *command : commands) {
        SCOPED_TRACE(command);
        // The last entry is just the beginning of a statement, as the path is not known before the
        // test runs. The path, .copy and the closing quote are added here.
        const std::string text =
            std::string(command) == "VACUUM INTO '" ? command + file.path + ".copy'" : command;
        // The result is not checked, because the INSERT is meant to fail.
        e.Run(text);
        // The status line and HasUnsavedChanges have to agree that nothing is left over.
        EXPECT_EQ(e.Side().substr(e.Side().rfind(" | ") + 3), "saved");
        EXPECT_FALSE(kovsql::HasUnsavedChanges(e.session));
        // A second connection to the same file stands for the other program. SQLite allows one
        // writer at a time, and a lock still held by the first engine would keep this one from
        // saving. It closes at the end of each round, before the next command needs the file to
        // itself.
        Engine other;
        ASSERT_TRUE(other.Open(file.path));
        // A random value is most unlikely to be in t already, so UNIQUE does not get in the way
        // and a failure points to a lock.
        EXPECT_TRUE(other.Run("INSERT INTO t VALUES(random()); SAVE")) << other.out.back();
    }
    // TempFile removes its own path and the journal, but knows nothing of the copy.
    std::remove((file.path + ".copy").c_str());
    // A failure after them does not report changes that were never unsaved.
    EXPECT_FALSE(e.Run("VACUUM; INSERT INTO t VALUES(1)"));
    // After a change in the same command, a line saying that nothing of it was kept would come
    // last. The VACUUM made no such change, so SQLite's error has to be the last line.
    EXPECT_EQ(e.out.back(), "Error: UNIQUE constraint failed: t.a");
    // The lock is tried once more, now after a command in which one statement succeeded and the
    // next failed.
    Engine other;
    ASSERT_TRUE(other.Open(file.path));
    EXPECT_TRUE(other.Run("INSERT INTO t VALUES(random()); SAVE")) << other.out.back();
}

// A deferred foreign key is checked when the transaction commits, so the INSERT of a child without
// a parent succeeds and the error first appears at SAVE. This needs foreign_keys to be on, as it
// is in a newly opened session.
TEST(SqliteTransactions, DeferredForeignKeyAtSaveSaysWhichAndWhatToDo) {
    Engine e;
    ASSERT_TRUE(e.Open(":memory:"));
    ASSERT_TRUE(
        e.Run("CREATE TABLE parent(id INTEGER PRIMARY KEY); CREATE TABLE child(x, p REFERENCES parent(id) "
              "DEFERRABLE INITIALLY DEFERRED); SAVE"));
    ASSERT_TRUE(e.Run("INSERT INTO child VALUES('a', 7)"));
    // SQLite keeps the transaction open when a commit fails on a deferred key. That is what lets
    // the user add the missing parent and save again.
    EXPECT_FALSE(e.Run("SAVE"));
    // SQLite's own message names neither table nor column. The line after it does, for the row
    // inserted above: column p of child, pointing to id of parent.
    EXPECT_EQ(
        e.out,
        (Lines{"> SAVE", "Error: FOREIGN KEY constraint failed",
               "The foreign key child(p) REFERENCES parent(id) in row 1 of child: it has no parent row.",
               "Add the parent rows or change those rows (PRAGMA foreign_key_check lists them all), or "
               "ROLLBACK; then SAVE again.",
               "Not saved: the changes are still unsaved; SAVE again later."}));
    // The parent joins the same open transaction, and with it the key of the child row is
    // satisfied.
    ASSERT_TRUE(e.Run("INSERT INTO parent VALUES(7)"));
    EXPECT_TRUE(e.Run("SAVE"));
    // Two statements are counted, the child's INSERT and the parent's. The failed SAVE neither
    // lost the first one nor added to the count.
    EXPECT_EQ(e.out.back(),
              "Saved 2 statements' changes (the database is in memory: it ends with the session).");
}

// The question at close, with the answers given as the message boxes would give them.
TEST(SqliteTransactions, CloseAsksBeforeDiscarding) {
    // The answers are used up in the order the questions come, with true for Yes or Retry and
    // false for No or Cancel. One row is saved before the close and two are not, so rows is 3 when
    // the close saved them and 1 when it discarded them.
    struct Case {
        const char *what;
        bool sessionEnding;
        std::vector<bool> answers; // Yes/No, then Retry/Cancel
        bool locked;               // another connection holds a read lock until the first Retry
        Lines out;
        Lines asked;
        long long rows; // rows of t after the close
    } cases[] = {
        {"Yes saves",
         false,
         {true},
         false,
         {"Closing with 2 statements' changes unsaved: asking whether to save them.",
          "Saving 2 statements' changes before closing.", "Saved 2 statements' changes."},
         {"Save the changes to DB before closing?"},
         3},
        {"No discards",
         false,
         {false},
         false,
         {"Closing with 2 statements' changes unsaved: asking whether to save them.",
          "Not saved, as answered: 2 statements' changes discarded.",
          "Stopped: 2 statements' changes not saved and discarded."},
         {"Save the changes to DB before closing?"},
         1},
        {"the session ends: nothing is asked",
         true,
         {},
         false,
         {"Windows is ending the session: 2 statements' changes not saved and discarded.",
          "Stopped: 2 statements' changes not saved and discarded."},
         {},
         1},
        {"a lock: Retry saves once it is gone",
         false,
         {true, true},
         true,
         {"Closing with 2 statements' changes unsaved: asking whether to save them.",
          "Saving 2 statements' changes before closing.", "Error: database is locked", "Saving again.",
          "Saved 2 statements' changes."},
         {"Save the changes to DB before closing?", "The changes to DB could not be saved: database is "
                                                    "locked.\n\nRetry to try again, or Cancel to close "
                                                    "without saving them."},
         3},
        {"a lock: Cancel discards",
         false,
         {true, false},
         true,
         {"Closing with 2 statements' changes unsaved: asking whether to save them.",
          "Saving 2 statements' changes before closing.", "Error: database is locked",
          "Not saved, as answered: 2 statements' changes discarded.",
          "Stopped: 2 statements' changes not saved and discarded."},
         {"Save the changes to DB before closing?", "The changes to DB could not be saved: database is "
                                                    "locked.\n\nRetry to try again, or Cancel to close "
                                                    "without saving them."},
         1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempFile file;
        // Lives outside the inner block because it has to hold its lock while the other engine
        // closes. It is opened just in the cases with a lock.
        Engine reader;
        Lines asked;
        std::size_t next = 0;
        {
            Engine e;
            // The path differs from run to run. Showing it as DB lets the questions be compared
            // with fixed text.
            ASSERT_TRUE(e.OpenAs(file.path, "DB"));
            ASSERT_TRUE(e.Run("CREATE TABLE t(a); INSERT INTO t VALUES(1); SAVE"));
            // These two statements are the ones the close has to ask about, and the 2 in its
            // lines.
            ASSERT_TRUE(e.Run("INSERT INTO t VALUES(2); INSERT INTO t VALUES(3)"));
            if (c.locked) {
                ASSERT_TRUE(reader.Open(file.path));
                // A plain BEGIN takes no lock in SQLite. The SELECT after it takes the read lock,
                // and the open transaction keeps it. Reading is still possible beside the other
                // engine's unsaved inserts, but their commit has to wait for the reader to finish.
                ASSERT_TRUE(reader.Run("BEGIN; SELECT count(*) FROM t"));
            }
            kovsql::CloseQuestions q;
            q.sessionEnding = c.sessionEnding;
            // Serves both questions and records their texts, so asked shows which were put and in
            // what order.
            const auto answer = [&](const std::string &text) {
                asked.push_back(text);
                // The second question is the one about Retry. The lock goes before the answer is
                // returned, so a Retry finds the file free. With Cancel it goes as well, which
                // shows that the changes were discarded because of the answer and not because of
                // the lock.
                if (c.locked && asked.size() == 2) {
                    reader.Run("ROLLBACK");
                }
                // When the answers run out, the result is No or Cancel: a question too many cannot
                // read past the end of the list or keep the close asking. Its text is still in
                // asked and makes the comparison below fail.
                return next < c.answers.size() && c.answers[next++];
            };
            q.askSave = answer;
            q.askRetry = answer;
            e.session.closeLockSeconds = 0.2;
            e.out.clear();
            // The close succeeds in all these cases, also where the changes are discarded; the
            // return value does not tell whether they were saved.
            EXPECT_TRUE(kovsql::CloseDatabase(e.session, q));
            EXPECT_EQ(e.out, c.out);
            EXPECT_EQ(asked, c.asked);
            // With no connection left in the session, the destructor has nothing more to discard
            // or report.
            EXPECT_EQ(e.session.connection, nullptr);
        }
        // Ends the reader before the count. Where there was no lock, its session never had a
        // connection.
        kovsql::CloseDatabase(reader.session);
        // A new connection sees what was committed to the file and nothing of the closed engine's
        // memory, so its count tells whether the save took place.
        Engine check;
        ASSERT_TRUE(check.Open(file.path));
        ASSERT_TRUE(check.Run("SELECT count(*) AS n FROM t"));
        // Index 3 is the single row of the result, after echo, heading and dashes. The count is as
        // wide as its heading n, so there is no padding to strip.
        EXPECT_EQ(check.out[3], std::to_string(c.rows));
    }
}

} // namespace
