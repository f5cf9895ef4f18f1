// The transaction behind SAVE and the all-or-nothing command, the same for every back end: the first
// change after a save begins the transaction, SAVE (COMMIT, END) makes it durable, ROLLBACK discards
// it; each command runs inside a savepoint of its own, placed at its first change and undone when
// anything in the command fails. The back end gives the statements and its dialect (core/backend.h);
// the counts and every line about them are kept here.
#pragma once

#include "core/session.h"

#include <cstddef>
#include <string>

namespace kovsql {

// The command's own savepoint.
extern const char *const kCommandSavepoint;
// The line of a statement that cannot run while changes are unsaved.
extern const char *const kSaveFirst;

// What a statement does to the transaction, by its first words.
enum class TransactionStep {
    None,
    Save,       // COMMIT, END
    Discard,    // ROLLBACK, ABORT (not ROLLBACK TO)
    Begin,      // BEGIN, START TRANSACTION
    Savepoint,  // SAVEPOINT name
    Release,    // RELEASE [SAVEPOINT] name
    RollbackTo, // ROLLBACK [WORK | TRANSACTION] TO [SAVEPOINT] name
};
// The step, and the savepoint's name (as written, without quotes) for the last three.
TransactionStep TransactionStepOf(const std::string &sql, std::string &savepoint);

// Runs the SQL statement that begins at pos of the UTF-8 command text under the transaction model:
// echoed, its result shown, counted. used is set to the bytes of the text it took; ran is false when
// only comments were left. False when it failed.
bool RunStatement(Session &s, const std::string &text, std::size_t pos, std::size_t &used, bool &ran,
                  Tally &tally);

// A command's start and end: when ok is false, all that the command changed is undone (saying so),
// what the database itself gave up is said (NoteLostTransaction), and the tally's rows changed are
// those that stand.
void BeginCommand(Session &s, Tally &tally);
void EndCommand(Session &s, bool ok);

// The command's own savepoint, placed at its first change (with the transaction when none is open);
// a change that the engine makes for a command (.import) places it too. False when it cannot be.
bool PlaceCommandSavepoint(Session &s);

// SAVE: makes the changes since the last save durable.
bool SaveChanges(Session &s);
// ROLLBACK: discards them.
bool DiscardChanges(Session &s);
// SAVE at the console's close, waiting longer for another program's lock; says "Saved ..." on
// success, else sets why (UTF-8) for the question that follows.
bool SaveAtClose(Session &s, std::string &why);

// Whether there are changes since the last save.
bool HasUnsavedChanges(Session &s);

// After a failure the database may have ended the whole transaction by itself (a conflict clause or
// a trigger's RAISE(ROLLBACK), a write stopped, out of memory): asks it, says what was lost, and counts
// nothing as unsaved any more. Every failure reaches it, a statement's, a dot command's, SAVE's.
void NoteLostTransaction(Session &s);
// The transaction is over (saved, rolled back): no savepoints are left.
void ForgetTransaction(Session &s);
// A statement that ends the command's savepoint (SAVE, ROLLBACK, RELEASE or ROLLBACK TO of an older
// savepoint): what the command did up to it stands; a later failure undoes only what comes after it.
void EndCommandSavepointHere(Session &s);

// The most recent open savepoint of that name (names compared without case), -1 when none is.
int FindSavepoint(const Session &s, const std::string &name);
// A RELEASE (or, rolledBack, a ROLLBACK TO) of the open savepoint at that index has run: the
// command's own savepoint ends with it when it lay inside, and a rollback says how many statements'
// changes it undid. Nothing happens for -1, a savepoint that the engine did not see made.
void SavepointEnded(Session &s, int at, bool rolledBack);

} // namespace kovsql
