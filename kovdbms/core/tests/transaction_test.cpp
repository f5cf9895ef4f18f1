// The engine's core over the stub back end: the all-or-nothing command and the transaction behind
// SAVE, as the calls the back end received and the lines the user reads.
#include "core/tests/stub_backend.h"

#include "core/transaction.h"

#include <gtest/gtest.h>

namespace {

using namespace kovtest;

// Drives whole commands through the engine over the stub and checks three things after each: the
// calls in the stub's journal, the last lines of the output pane and the summary in the side pane.
// A command's first change places the savepoint kovapi_command; success releases it, failure
// undoes and then releases it, and SAVE commits what is left. The stub's flags and its guarding
// table then change the database's behaviour, to show what the engine does when the transaction is
// lost, savepoints are refused, reads are guarded or a statement commits by itself.
TEST(CoreTransaction, EachCommandInItsOwnSavepoint) {
    // An empty journal means that the calls are not compared for that step, not that none are
    // expected. Only the tail of the output is compared, so a step may leave out the echoed
    // command.
    struct Step {
        const char *command;
        bool ok;
        Lines journal;
        Lines last; // the output pane's last lines
        const char *side;
    };
    // The steps of a case build on each other. In the savepoint case three writes are counted as
    // changed, ROLLBACK TO p takes two of them back, and the SAVE of the next step therefore
    // speaks of 1 statement. In the case with a SAVE inside, WRITE a is committed by statement 2,
    // so only WRITE b is undone and the side pane ends at 1 changed and saved.
    struct Case {
        const char *what;
        std::vector<Step> steps;
    } cases[] = {
        {"a change places the command's savepoint, which the command's end releases",
         {{"WRITE a",
           true,
           {"prepare WRITE a", "savepoint place kovapi_command", "execute WRITE a",
            "savepoint release kovapi_command"},
           {"Written."},
           "1 ran, 0 rows shown | 1 changed, # ms | unsaved changes"},
          {"SAVE",
           true,
           {"commit"},
           {"> SAVE", "Saved 1 statement's changes."},
           "1 ran, 0 rows shown | 0 changed, # ms | saved"}}},
        {"a read places none, and its transaction is ended at once",
         {{"ROWS 1",
           true,
           {"prepare ROWS 1", "execute ROWS 1", "rollback quietly"},
           {"(1 row)"},
           "1 ran, 1 row shown | 0 changed, # ms | saved"}}},
        {"a failure undoes the whole command and keeps the earlier commands' changes",
         {{"WRITE a", true, {}, {"Written."}, "1 ran, 0 rows shown | 1 changed, # ms | unsaved changes"},
          {"WRITE b; WRITE c; FAIL d",
           false,
           {"prepare WRITE b", "savepoint place kovapi_command", "execute WRITE b", "prepare WRITE c",
            "execute WRITE c", "prepare FAIL d", "execute FAIL d", "savepoint undo kovapi_command",
            "savepoint release kovapi_command"},
           {"Error: stub failure: FAIL d", "Nothing of this command was kept: statement 3 failed."},
           "#3 failed, 2 ran | 0 changed, # ms | unsaved changes"},
          {"SAVE",
           true,
           {"commit"},
           {"Saved 1 statement's changes."},
           "1 ran, 0 rows shown | 0 changed, # ms | saved"}}},
        {"a SAVE inside the command keeps what came before it",
         {{"WRITE a; SAVE; WRITE b; FAIL c",
           false,
           {},
           {"Error: stub failure: FAIL c",
            "Nothing of this command after statement 2 was kept: statement 4 failed."},
           "#4 failed, 3 ran | 1 changed, # ms | saved"}}},
        {"ROLLBACK discards; nothing left to roll back says so",
         {{"WRITE a; WRITE b",
           true,
           {},
           {"Written."},
           "2 ran, 0 rows shown | 2 changed, # ms | unsaved changes"},
          {"ROLLBACK",
           true,
           {"prepare ROLLBACK", "rollback"},
           {"Rolled back: 2 statements' changes discarded."},
           "1 ran, 0 rows shown | 0 changed, # ms | saved"},
          {"ROLLBACK",
           true,
           {"prepare ROLLBACK"},
           {"Nothing to roll back."},
           "1 ran, 0 rows shown | 0 changed, # ms | saved"}}},
        {"BEGIN is not sent where changes are held until SAVE anyway",
         {{"BEGIN",
           true,
           {"prepare BEGIN"},
           {"Changes are held until SAVE (or ROLLBACK) anyway: BEGIN changes nothing."},
           "1 ran, 0 rows shown | 0 changed, # ms | saved"}}},
        {"the user's savepoints count what they undo",
         {{"WRITE a; SAVEPOINT p; WRITE b; WRITE c; ROLLBACK TO p",
           true,
           {},
           {"Rolled back to p: 2 statements' changes undone."},
           "5 ran, 0 rows shown | 3 changed, # ms | unsaved changes"},
          {"RELEASE p; SAVE",
           true,
           {},
           {"Saved 1 statement's changes."},
           "2 ran, 0 rows shown | 0 changed, # ms | saved"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // One engine serves all steps of a case, since its open transaction and unsaved count must
        // carry over from step to step.
        StubEngine e;
        for (const Step &step : c.steps) {
            SCOPED_TRACE(step.command);
            EXPECT_EQ(e.Run(step.command), step.ok);
            if (!step.journal.empty()) {
                EXPECT_EQ(e.Db().journal, step.journal);
            }
            // Stops the test before the iterator arithmetic below could reach in front of the
            // first line.
            ASSERT_GE(e.out.size(), step.last.size());
            EXPECT_EQ(Lines(e.out.end() - static_cast<std::ptrdiff_t>(step.last.size()), e.out.end()),
                      step.last);
            EXPECT_EQ(e.Side(), step.side);
        }
    }
}

// Whatever failed (a statement, a dot command, memory), the engine asks the database what became of
// the transaction: a transaction it ended is said to be lost, with the count of what was lost, and
// nothing is counted as unsaved or changed any more; a command undone says so. Either way the next
// SAVE saves exactly what was said to stay.
TEST(CoreTransaction, EveryFailureSaysWhatTheDatabaseKept) {
    // Three statements: WRITE a and WRITE b, run before the failing command, and the one write
    // inside it. Losing the transaction takes all three, while undoing the command takes only the
    // last and leaves 2 for SAVE.
    const std::string lost = "The stub rolled back the unsaved changes: 3 statements' changes discarded.";
    const std::string undone = "Nothing of this command was kept: statement 2 failed.";
    // The loses flag picks between two outcomes of the same failure: the database dropped the
    // transaction, or it is still open and the engine undoes the command by its savepoint. The
    // .stubbed WRITE case shows that a dot command's change is counted as one unsaved statement,
    // although it changes 3 rows.
    struct Case {
        const char *what;
        bool loses;
        const char *command;
        Lines last;
        const char *side;
        const char *save; // what SAVE says next
    } cases[] = {
        {"a statement that ends the transaction",
         true,
         "WRITE c; FAIL d",
         {"Error: stub failure: FAIL d", lost},
         "#2 failed, 1 ran | 0 changed, # ms | saved",
         "Nothing to save."},
        {"a dot command that ends the transaction",
         true,
         "WRITE c;\n.stubbed FAIL",
         {"Error: stub command failed", lost},
         "#2 failed, 1 ran | 0 changed, # ms | saved",
         "Nothing to save."},
        {"a dot command that writes, then fails",
         true,
         ".stubbed WRITE\n.stubbed FAIL",
         {"Error: stub command failed", lost},
         "#2 failed, 1 ran | 0 changed, # ms | saved",
         "Nothing to save."},
        {"a dot command that fails and keeps the transaction",
         false,
         "WRITE c;\n.stubbed FAIL",
         {"Error: stub command failed", undone},
         "#2 failed, 1 ran | 0 changed, # ms | unsaved changes",
         "Saved 2 statements' changes."},
        {"out of memory in a statement",
         false,
         "WRITE c; NOMEM big",
         {"Not enough memory for statement 2 (NOMEM big).", undone},
         "#2 failed, 1 ran | 0 changed, # ms | unsaved changes",
         "Saved 2 statements' changes."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        StubEngine e;
        ASSERT_TRUE(e.Run("WRITE a; WRITE b"));
        // Set only after the two writes; it matters from the failure in the next command on.
        e.Db().loseOnFailure = c.loses;
        EXPECT_FALSE(e.Run(c.command));
        ASSERT_GE(e.out.size(), c.last.size());
        EXPECT_EQ(Lines(e.out.end() - static_cast<std::ptrdiff_t>(c.last.size()), e.out.end()), c.last);
        // The side pane shows 0 changed in every case, since the command's own write is gone
        // whether the transaction was lost or the command undone.
        EXPECT_EQ(e.Side(), c.side);
        EXPECT_EQ(kovsql::HasUnsavedChanges(e.session), !c.loses);
        // SAVE proves the count kept inside the engine, not just the message: it finds nothing
        // after a lost transaction and 2 statements after an undone command.
        ASSERT_TRUE(e.Run("SAVE"));
        EXPECT_EQ(e.out.back(), c.save);
    }
}

// A database without savepoints is said so once; its commands then run as they come.
TEST(CoreTransaction, ADatabaseWithoutSavepointsIsSaidSoOnce) {
    StubEngine e;
    // The stub now answers the Place step with Refused, which is an answer about the database and
    // not a failure of the statement.
    e.Db().refuseSavepoints = true;
    EXPECT_FALSE(e.Run("WRITE a; FAIL b"));
    EXPECT_EQ(e.out[1],
              "Note: the database takes no savepoint, so commands over this connection are not all or "
              "nothing: a failed statement does not undo the ones before it.");
    // The error is the last line: with no savepoint to go back to, the engine must not claim that
    // nothing was kept.
    EXPECT_EQ(e.out.back(), "Error: stub failure: FAIL b");
    // WRITE a came before the failure in the same command and stays, unsaved.
    EXPECT_TRUE(kovsql::HasUnsavedChanges(e.session));
    ASSERT_TRUE(e.Run("WRITE c"));
    EXPECT_EQ(std::count(e.out.begin(), e.out.end(), e.out[0]), 1);
    // The refusal is remembered: the second command goes straight from prepare to execute and does
    // not ask for a savepoint again.
    EXPECT_EQ(e.Db().journal, (Lines{"prepare WRITE c", "execute WRITE c"}));
}

// A server's commands each run in a savepoint of their own, reads too; a statement that commits by
// itself runs only while nothing is unsaved, and what came before it in the command stands.
TEST(CoreTransaction, AServersReadsAreGuardedAndItsImplicitCommitsWaitForSave) {
    StubEngine e;
    // Swaps the table of functions on the open connection. It differs from the plain stub's in
    // guardReads alone.
    e.Db().backend = &kGuardingStubBackend;
    ASSERT_TRUE(e.Run("ROWS 1"));
    // Unlike with the plain stub, the read is wrapped in a savepoint. It is released before the
    // quiet rollback that ends the transaction, as nothing is unsaved.
    EXPECT_EQ(e.Db().journal, (Lines{"prepare ROWS 1", "savepoint place kovapi_command", "execute ROWS 1",
                                     "savepoint release kovapi_command", "rollback quietly"}));
    // Leaves one change unsaved, which is what makes the DDL below inadmissible.
    ASSERT_TRUE(e.Run("WRITE a"));
    e.Db().journal.clear();
    EXPECT_FALSE(e.Run("DDL t"));
    EXPECT_EQ(e.out.back(), "This statement cannot run while changes are unsaved: SAVE (or ROLLBACK) first.");
    // The refusal comes after the prepare, which is how the engine learns that the statement
    // commits, and before any execute, so WRITE a is not committed behind the user's back.
    EXPECT_EQ(e.Db().journal, (Lines{"prepare DDL t"}));
    EXPECT_EQ(e.Side(), "#1 failed, 0 ran | 0 changed, # ms | unsaved changes");
    // Back to nothing unsaved, so that the next refusal is caused by WRITE b of its own command.
    ASSERT_TRUE(e.Run("ROLLBACK"));
    EXPECT_FALSE(e.Run("WRITE b; DDL t"));
    EXPECT_EQ(Lines(e.out.end() - 2, e.out.end()),
              (Lines{"This statement cannot run while changes are unsaved: SAVE (or ROLLBACK) first.",
                     "Nothing of this command was kept: statement 2 failed."}));
    // As the first statement the DDL may run, since the failed command before it left nothing
    // unsaved. Its commit cannot be undone, so the failure of statement 3 takes back WRITE c only
    // and the message counts from statement 1.
    EXPECT_FALSE(e.Run("DDL t; WRITE c; FAIL d"));
    EXPECT_EQ(e.out.back(), "Nothing of this command after statement 1 was kept: statement 3 failed.");
    EXPECT_EQ(e.Side(), "#3 failed, 2 ran | 0 changed, # ms | saved");
}

} // namespace
