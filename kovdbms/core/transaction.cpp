// The transaction behind SAVE and the all-or-nothing command, kept by the engine for every back end.
#include "core/transaction.h"

#include "core/backend.h"
#include "core/echo.h"
#include "core/row_sink.h"
#include "core/sql_text.h"

#include <algorithm>
#include <iterator>

namespace kovsql {

// Tracks the unsaved changes of one connection beside the database's own transaction. The open
// savepoints and the count of unsaved statements live in s.tx, while whether a transaction is open
// is asked of the back end each time. A command runs as BeginCommand, then RunStatement for its
// statements, then EndCommand. On the way PlaceCommandSavepoint marks the point that a failure
// goes back to, and EndCommand either undoes to that mark or releases it. Whatever ends a
// transaction or a savepoint must also bring the records in s.tx into line, or later counts and
// undos would rest on savepoints that are gone.
const char *const kCommandSavepoint = "kovapi_command";
const char *const kSaveFirst =
    "This statement cannot run while changes are unsaved: SAVE (or ROLLBACK) first.";

namespace {

const Backend &DatabaseOf(const Session &s) {
    return *s.connection->backend;
}

bool InTransaction(Session &s) {
    return s.connection != nullptr && DatabaseOf(s).inTransaction(s);
}

// True for an empty list too. A savepoint of the user's makes it false, and so keeps
// DropEmptyTransaction from ending a transaction that the user still means to use.
bool OnlyOwnSavepoints(const Session &s) {
    return std::all_of(s.tx.savepoints.begin(), s.tx.savepoints.end(),
                       [](const Savepoint &p) { return p.name == kCommandSavepoint; });
}

// A transaction that the engine began for a change and that holds none any more (the change changed
// nothing, or was undone) is ended, so that it holds no lock that another program waits for.
void DropEmptyTransaction(Session &s) {
    // The rollback comes last in the condition, so it runs only when nothing can be lost by it.
    // The records are cleared only when it succeeds; otherwise the transaction is still open and
    // they still describe it.
    if (InTransaction(s) && s.tx.unsaved == 0 && !s.tx.userBegun && OnlyOwnSavepoints(s) &&
        DatabaseOf(s).rollback(s, true)) {
        ForgetTransaction(s);
    }
}

// After a failed command's own savepoint is rolled back: "Nothing of this command was kept: statement 3
// failed." (or "... after statement 2 ..." when a SAVE or ROLLBACK inside it ended its savepoint).
void SayCommandUndone(Session &s) {
    // Zero means that no statement of this command ended its savepoint, so the undo reached back
    // to the command's start.
    Out(s, (s.tx.commandSavepointAfter == 0 ? std::string("Nothing of this command was kept")
                                            : "Nothing of this command after statement " +
                                                  std::to_string(s.tx.commandSavepointAfter) + " was kept") +
               ": statement " + std::to_string(s.command.statement) + " failed.");
}

// The savepoint name that a SAVEPOINT, RELEASE or ROLLBACK TO statement names: the token after its
// keywords.
std::string SavepointNameOf(const std::vector<SqlToken> &tokens, bool rollback) {
    // Token 0 is the verb. For ROLLBACK WORK TO SAVEPOINT a, the loop passes WORK and stops at TO
    // (2), the step after it gives 3, SAVEPOINT is skipped, and token 4, a, is the name.
    std::size_t i = 1;
    if (rollback) {
        while (i < tokens.size() && (tokens[i].quoted || Upper(tokens[i].text) != "TO")) {
            ++i;
        }
        ++i;
    }
    // SAVEPOINT counts as a keyword only when another token follows it; as the last token,
    // unquoted, it is itself the name.
    if (i + 1 < tokens.size() && !tokens[i].quoted && Upper(tokens[i].text) == "SAVEPOINT") {
        ++i;
    }
    return i < tokens.size() ? tokens[i].text : std::string();
}

} // namespace

TransactionStep TransactionStepOf(const std::string &sql, std::string &savepoint) {
    // Cleared first, so the caller never sees a name left from an earlier statement when this one
    // names no savepoint.
    savepoint.clear();
    // Most statements are none of these: their first word says so before their words are read.
    const std::vector<std::string> first = Words(sql, 1);
    static const char *const kVerbs[] = {"COMMIT", "END",   "ROLLBACK",  "ABORT",
                                         "BEGIN",  "START", "SAVEPOINT", "RELEASE"};
    if (first.empty() || std::none_of(std::begin(kVerbs), std::end(kVerbs),
                                      [&first](const char *verb) { return first[0] == verb; })) {
        return TransactionStep::None;
    }
    // Eight tokens are enough for the longest form that is told apart here, ROLLBACK TRANSACTION
    // TO SAVEPOINT name, which has five.
    const std::vector<SqlToken> tokens = SqlTokens(sql, 8);
    if (tokens.empty() || tokens[0].quoted) {
        return TransactionStep::None;
    }
    const std::string verb = Upper(tokens[0].text);
    const bool to = HasWord(tokens, "TO");
    if (verb == "COMMIT" || verb == "END") {
        return TransactionStep::Save;
    }
    // A ROLLBACK with TO among its tokens must not get here as Discard: it ends only part of the
    // transaction and is handled as RollbackTo below.
    if ((verb == "ROLLBACK" && !to) || verb == "ABORT") {
        return TransactionStep::Discard;
    }
    if (verb == "BEGIN" || (verb == "START" && tokens.size() > 1 && Upper(tokens[1].text) == "TRANSACTION")) {
        return TransactionStep::Begin;
    }
    if (verb == "SAVEPOINT" || verb == "RELEASE" || verb == "ROLLBACK") {
        savepoint = SavepointNameOf(tokens, verb == "ROLLBACK");
        return verb == "SAVEPOINT" ? TransactionStep::Savepoint
               : verb == "RELEASE" ? TransactionStep::Release
                                   : TransactionStep::RollbackTo;
    }
    return TransactionStep::None;
}

// The count of unsaved statements is left alone: a caller that saved, discarded or lost changes
// sets it to zero itself, after its message has used the number.
void ForgetTransaction(Session &s) {
    s.tx.savepoints.clear();
    s.tx.commandSavepoint = -1;
    s.tx.userBegun = false;
}

// With the index at -1, the next change in the same command places a new savepoint. The rows
// changed so far are noted as kept, and EndCommand falls back to that number if a later statement
// fails. The tally is null outside a command, and then there is nothing to note.
void EndCommandSavepointHere(Session &s) {
    s.tx.commandSavepoint = -1;
    s.tx.commandSavepointAfter = s.command.statement;
    if (s.command.tally != nullptr) {
        s.command.changedKept = s.command.tally->changed;
    }
}

int FindSavepoint(const Session &s, const std::string &name) {
    // Searched from the newest, since SQL lets a later savepoint hide an older one of the same
    // name. The index runs one ahead because an unsigned counter cannot go below zero.
    for (std::size_t i = s.tx.savepoints.size(); i > 0; --i) {
        if (Upper(s.tx.savepoints[i - 1].name) == Upper(name)) {
            return static_cast<int>(i - 1);
        }
    }
    return -1;
}

void SavepointEnded(Session &s, int at, bool rolledBack) {
    if (at < 0) {
        return;
    }
    const auto index = static_cast<std::size_t>(at);
    // Ending a savepoint also ends those placed after it. With the user's savepoint at 0 and the
    // command's at 1, RELEASE of the first gives 0 <= 1, so the command's is gone too. When the
    // command has none, its index is -1 and the test fails.
    if (at <= s.tx.commandSavepoint) {
        EndCommandSavepointHere(s);
    }
    if (rolledBack) {
        // Worked out before the count is overwritten: with 5 unsaved now and 2 when the savepoint
        // was made, 3 are undone and 2 remain.
        const int undone = s.tx.unsaved - s.tx.savepoints[index].unsavedBefore;
        s.tx.unsaved = s.tx.savepoints[index].unsavedBefore;
        // ROLLBACK TO leaves the named savepoint open, so it stays in the list and only later ones
        // go; RELEASE below removes the named one as well.
        s.tx.savepoints.resize(index + 1);
        Out(s, "Rolled back to " + s.tx.savepoints[index].name + ": " + StatementsText(undone) + " undone.");
    } else {
        s.tx.savepoints.resize(index);
    }
}

void NoteLostTransaction(Session &s) {
    // A transaction that is still open has lost nothing, so the counts stay. This makes the call
    // harmless after a failure that only failed its own statement.
    if (s.connection == nullptr || InTransaction(s)) {
        return;
    }
    if (s.tx.unsaved > 0) {
        Out(s, std::string(DatabaseOf(s).name) +
                   " rolled back the unsaved changes: " + StatementsText(s.tx.unsaved) + " discarded.");
    }
    s.tx.unsaved = 0;
    ForgetTransaction(s);
}

bool HasUnsavedChanges(Session &s) {
    return InTransaction(s) && s.tx.unsaved > 0;
}

bool PlaceCommandSavepoint(Session &s) {
    // One savepoint serves the whole command, so later changes find it placed and return at once.
    // A database that refused savepoints is not asked again.
    if (s.tx.commandSavepoint >= 0 || s.tx.savepointsRefused) {
        return true;
    }
    // Must be read before the savepoint is placed, because placing it may itself begin the
    // transaction.
    const bool wasOpen = InTransaction(s);
    std::string error;
    switch (DatabaseOf(s).savepoint(s, SavepointStep::Place, kCommandSavepoint, error)) {
    case OwnResult::Done:
        break;
    case OwnResult::Refused:
        // A refusal still returns true: the statement runs, only without the undo. The flag keeps
        // the note from being repeated, and tells EndCommand that a failed command's changes
        // stand.
        s.tx.savepointsRefused = true;
        Out(s, "Note: the database takes no savepoint, so commands over this connection are not all or "
               "nothing: a failed statement does not undo the ones before it.");
        return true;
    case OwnResult::Lost:
        return false;
    default:
        Out(s, "Error: " + error);
        return false;
    }
    // A new transaction starts with an empty list, so no record of an earlier one may lie under
    // the savepoint added next.
    if (!wasOpen) {
        ForgetTransaction(s);
    }
    // The present count is stored with it, so that an undo knows what to return to. The command
    // then refers to it by its place in the list, since the name alone can occur more than once:
    // an earlier command's savepoint may still lie under one of the user's.
    s.tx.savepoints.push_back({kCommandSavepoint, s.tx.unsaved});
    s.tx.commandSavepoint = static_cast<int>(s.tx.savepoints.size()) - 1;
    return true;
}

// Only a pointer to the tally is kept, so the tally must live until EndCommand, which lets go of
// it.
void BeginCommand(Session &s, Tally &tally) {
    s.tx.commandSavepoint = -1;
    s.tx.commandSavepointAfter = 0;
    s.command.tally = &tally;
    s.command.changedKept = 0;
}

void EndCommand(Session &s, bool ok) {
    // Taken out of the session before anything can return, so that no pointer to the finished
    // command's tally stays behind.
    Tally *tally = s.command.tally;
    s.command.tally = nullptr;
    if (s.connection == nullptr) {
        return;
    }
    // Whatever failed, the database may have given up the whole transaction: asked, and said.
    bool kept = ok || s.tx.savepointsRefused;
    // Comes before the undo below: if the database has already dropped the transaction, there is
    // no savepoint left to go back to, and the next test sees that.
    if (!ok) {
        NoteLostTransaction(s);
    }
    if (!InTransaction(s)) {
        ForgetTransaction(s);
    } else if (s.tx.commandSavepoint >= 0) {
        const Backend &b = DatabaseOf(s);
        const auto index = static_cast<std::size_t>(s.tx.commandSavepoint);
        const int before = s.tx.savepoints[index].unsavedBefore;
        std::string error;
        if (!ok) {
            // Rolling back to a savepoint leaves it open in the database, so a release must follow
            // to remove it.
            OwnResult r = b.savepoint(s, SavepointStep::Undo, kCommandSavepoint, error);
            if (r == OwnResult::Done) {
                r = b.savepoint(s, SavepointStep::Release, kCommandSavepoint, error);
            }
            if (r == OwnResult::Done) {
                // Only this command's statements are taken off: with 4 unsaved now and 3 when the
                // savepoint was placed, 1 is undone and the 3 from earlier commands stay unsaved.
                const int undone = s.tx.unsaved - before;
                s.tx.unsaved = before;
                // Drops the command's savepoint together with any that the user made after it in
                // this command, as the rollback ended those too.
                s.tx.savepoints.resize(index);
                if (undone > 0) {
                    SayCommandUndone(s);
                }
            } else if (r == OwnResult::TransactionGone) {
                Out(s, std::string(b.name) + " rolled back the whole transaction at the failure: " +
                           StatementsText(s.tx.unsaved) + " discarded.");
                // Here the earlier commands' changes are lost as well, not just this one's, so the
                // count goes to zero instead of back to its earlier value.
                s.tx.unsaved = 0;
                ForgetTransaction(s);
            } else if (r != OwnResult::Lost) {
                Out(s, "Error: " + error);
                Out(s, "The changes of this command could not be undone: they are unsaved with the others; "
                       "ROLLBACK discards them all.");
                // The rows really are still changed, so the tally must keep its full number.
                kept = true;
            }
        } else if (index + 1 == s.tx.savepoints.size() &&
                   b.savepoint(s, SavepointStep::Release, kCommandSavepoint, error) == OwnResult::Done) {
            // Released only when it is the last in the list, because a release would also end the
            // user's savepoints above it.
            s.tx.savepoints.pop_back();
        }
        // Else the command's savepoint stays under the user's that came after it, which end with it.
        s.tx.commandSavepoint = -1;
    }
    // A failed command changed only what stands of it: what came before a SAVE inside it.
    if (!kept && tally != nullptr) {
        // With 5 rows changed up to a SAVE inside the command and 2 after it, the tally ends at 5;
        // with no SAVE it ends at 0.
        tally->changed = s.command.changedKept;
    }
    if (!InTransaction(s)) {
        ForgetTransaction(s);
        return;
    }
    // Reached after success and failure alike, so a command that changed nothing leaves no open
    // transaction of the engine's making.
    DropEmptyTransaction(s);
}

// Whether the database can take SAVE or ROLLBACK (the back end says why not).
bool Ready(Session &s) {
    // A back end without a ready function can take them at any time.
    const Backend &b = DatabaseOf(s);
    return b.ready == nullptr || b.ready(s);
}

// Committing ends the command's savepoint, so a success that closed a transaction goes through
// EndCommandSavepointHere: a later failure in the same command cannot undo what is already saved.
bool SaveChanges(Session &s) {
    const Backend &b = DatabaseOf(s);
    if (!Ready(s)) {
        return false;
    }
    std::string why;
    if (!InTransaction(s) || s.tx.unsaved == 0) {
        // A transaction with nothing in it (the user's BEGIN or savepoints alone) ends all the same.
        if (InTransaction(s) && b.commit(s, false, why)) {
            ForgetTransaction(s);
            EndCommandSavepointHere(s);
        }
        Out(s, "Nothing to save.");
        return true;
    }
    if (!b.commit(s, false, why)) {
        // Asked first, because a failed commit may have ended the transaction. Only if it is still
        // open is it true that the changes remain unsaved and can be saved later.
        NoteLostTransaction(s);
        if (InTransaction(s)) {
            if (b.explainFailedCommit != nullptr) {
                b.explainFailedCommit(s);
            }
            Out(s, "Not saved: the changes are still unsaved; SAVE again later.");
        }
        return false;
    }
    // The count goes into the message before it is set to zero on the next step.
    Out(s, "Saved " + StatementsText(s.tx.unsaved) +
               (s.connection->temporary ? " (the database is in memory: it ends with the session)." : "."));
    s.tx.unsaved = 0;
    ForgetTransaction(s);
    EndCommandSavepointHere(s);
    return true;
}

bool DiscardChanges(Session &s) {
    if (!Ready(s)) {
        return false;
    }
    if (!InTransaction(s)) {
        Out(s, "Nothing to roll back.");
        return true;
    }
    // When the rollback fails, the counts and savepoints are left as they were.
    if (!DatabaseOf(s).rollback(s, false)) {
        return false;
    }
    Out(s, s.tx.unsaved > 0 ? "Rolled back: " + StatementsText(s.tx.unsaved) + " discarded."
                            : std::string("Rolled back: nothing was unsaved."));
    s.tx.unsaved = 0;
    ForgetTransaction(s);
    EndCommandSavepointHere(s);
    return true;
}

// Runs with no command around it to go on, so the command's savepoint needs no care here. The
// reason for a failure is left in why for the caller and not printed.
bool SaveAtClose(Session &s, std::string &why) {
    const int n = s.tx.unsaved;
    if (!DatabaseOf(s).commit(s, true, why)) {
        NoteLostTransaction(s);
        return false;
    }
    Out(s, "Saved " + StatementsText(n) + ".");
    s.tx.unsaved = 0;
    ForgetTransaction(s);
    return true;
}

bool RunStatement(Session &s, const std::string &text, std::size_t pos, std::size_t &used, bool &ran,
                  Tally &tally) {
    const Backend &b = DatabaseOf(s);
    PreparedStatement st;
    const bool prepared = b.prepare(s, text, pos, st);
    // Set even when preparing failed, and at least 1, so that a caller stepping through the text
    // by it always moves forward.
    used = std::max<std::size_t>(st.used, 1);
    if (!prepared) {
        return false;
    }
    if (st.empty) {
        // The only place where ran is written: the caller must set it to true before the call.
        ran = false;
        return true;
    }
    Echo(s, st.text);
    std::string name;
    const TransactionStep step = TransactionStepOf(st.text, name);
    switch (step) {
    case TransactionStep::Save:
        // SAVE and ROLLBACK are not executed as SQL text but go through the engine's own
        // functions, which keep the counts right.
        return SaveChanges(s);
    case TransactionStep::Discard:
        return DiscardChanges(s);
    case TransactionStep::Begin:
        if (!b.explicitBegin) {
            Out(s, "Changes are held until SAVE (or ROLLBACK) anyway: BEGIN changes nothing.");
            return true;
        }
        if (InTransaction(s)) {
            Out(s, "A transaction is already open (changes since the last SAVE): BEGIN changes nothing.");
            return true;
        }
        // Sends BEGIN through the branch for statements outside a transaction, so that no command
        // savepoint is placed first; that would open a transaction before BEGIN could.
        st.outside = true;
        break;
    default:
        break;
    }
    if (st.outside) {
        // Such a statement would commit the pending changes unasked, so it is turned away while
        // there are any.
        if (st.commits && HasUnsavedChanges(s)) {
            Out(s, kSaveFirst);
            return false;
        }
        // A transaction with no changes in it would still enclose the statement, so it is ended
        // first.
        DropEmptyTransaction(s);
    } else if (((st.writes || b.guardReads) && step == TransactionStep::None) ||
               step == TransactionStep::Savepoint) {
        // Placed before execution, so that the undo covers this statement. A user's SAVEPOINT gets
        // it too, which puts the user's inside the command's, and a failed command then takes both
        // away.
        if (!PlaceCommandSavepoint(s)) {
            return false;
        }
    }
    if (s.command.starts) {
        s.command.starts(st.text, st.writes && b.stopDiscardsTransaction, s.tx.unsaved);
    }
    // These values are taken before execution, which can open or end the transaction.
    const bool wasOpen = InTransaction(s);
    const int unsavedBefore = s.tx.unsaved;
    const int at =
        step == TransactionStep::Release || step == TransactionStep::RollbackTo ? FindSavepoint(s, name) : -1;
    const bool onceWaits = !s.once.path.empty();
    bool changed = false;
    if (!b.execute(s, st, tally, changed)) {
        if (StopRequested(s)) {
            Out(s, st.writes ? "Stopped: the statement did not finish and changed nothing."
                             : "Stopped: the statement did not finish.");
        }
        // Nothing is undone here: false makes the command fail, and EndCommand does the undoing.
        // This call only notices a transaction that the database ended by itself.
        NoteLostTransaction(s);
        return false;
    }
    if (onceWaits && !s.once.path.empty()) {
        KeepOnceWaiting(s); // no rows took it
    }
    if (step == TransactionStep::Release || step == TransactionStep::RollbackTo) {
        // Returns before the counting below, since SavepointEnded has already set the unsaved
        // count.
        SavepointEnded(s, at, step == TransactionStep::RollbackTo);
        return true;
    }
    if (changed) {
        // Counts statements, not rows; the tally holds the rows.
        ++s.tx.unsaved;
    }
    const bool open = InTransaction(s);
    if (!open || st.outside) {
        // It ran outside any transaction (VACUUM, a journal mode), or it only set or read something of
        // the connection: nothing of it is left to save.
        s.tx.unsaved = unsavedBefore;
    }
    if (st.commits) {
        // What came before it in the command is committed with it: a later failure undoes only what
        // comes after it.
        EndCommandSavepointHere(s);
    }
    if (!open) {
        ForgetTransaction(s);
    } else if (step == TransactionStep::Begin && !wasOpen) {
        // The order matters: ForgetTransaction clears userBegun, so it is set afterwards. The flag
        // then keeps DropEmptyTransaction from ending a transaction that the user opened and has
        // not used yet.
        ForgetTransaction(s);
        s.tx.userBegun = true;
    } else if (step == TransactionStep::Savepoint) {
        // A savepoint changes nothing to save; it keeps the transaction open until it ends.
        s.tx.unsaved = unsavedBefore;
        s.tx.savepoints.push_back({name, unsavedBefore});
    }
    return true;
}

} // namespace kovsql
