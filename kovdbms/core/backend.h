// What a database back end does for the engine, as a table of functions; the back end's own state
// lies behind the session's Connection. The core drives a command through it: the statements one by
// one (prepare, then execute), the transaction behind SAVE in the back end's dialect, the catalog for
// the dot commands, and the back end's own dot commands.
#pragma once

#include "core/session.h"

#include <cstddef>
#include <string>
#include <vector>

namespace kovsql {

struct DotCommand;

// A statement of the user's text as the back end found it.
struct PreparedStatement {
    std::string text;     // UTF-8, without the white space around it, as the echo shows it
    std::size_t used = 0; // the bytes of the command text it takes, with its ';'
    bool empty = false;   // only comments: nothing runs
    bool writes = false;  // it may change the database
    bool outside = false; // it runs outside the transaction behind SAVE and leaves nothing to save
    // It commits the open transaction by itself (MariaDB's DDL): it runs only while nothing is unsaved,
    // so that no ROLLBACK claims to discard what the database has committed.
    bool commits = false;
};

// Rows of text values on their way into a table (.import): each row's fields in turn, all of them in
// one buffer of UTF-8 text, with the line of its file that each row begins on.
struct TextRows {
    std::size_t width = 0;         // fields a row
    std::string bytes;             // the fields' text, one after the other
    std::vector<std::size_t> ends; // where each field ends in bytes: rows() * width of them
    std::vector<long> lines;       // the line that each row begins on
    std::size_t rows() const {
        return lines.size();
    }
};

// .import's part that the database does: the core reads the file, checks it, holds the rows in
// batches and keeps the all-or-nothing rule; the database says what the table is, makes it, and
// inserts the rows as text values bound to a statement prepared once. Names are UTF-8; each function
// that fails gives the database's error (UTF-8) and writes nothing.
struct ImportTarget {
    // The columns of the table of that exact name, when there is one (exists).
    bool (*columns)(Session &s, const std::string &table, bool &exists, std::vector<std::string> &names,
                    std::string &error);
    // Makes the table, a column of text for each name, in the order given.
    bool (*create)(Session &s, const std::string &table, const std::vector<std::string> &names,
                   std::string &error);
    // Prepares the insert of rows of `width` values into the table; end() follows whatever happens.
    bool (*begin)(Session &s, const std::string &table, std::size_t width, std::string &error);
    // Inserts the rows in order; on failure, failed is the index of the row that failed.
    bool (*insert)(Session &s, const TextRows &rows, std::size_t &failed, std::string &error);
    void (*end)(Session &s);
};

// The steps of a savepoint of the engine's own.
enum class SavepointStep { Place, Undo, Release };

// How a statement of the engine's own went.
enum class OwnResult {
    Done,
    Failed,          // the database refused it (error says why)
    Refused,         // the database takes no savepoint at all
    TransactionGone, // the savepoint is gone: the database ended the whole transaction
    Lost,            // the connection is lost (the back end has said so)
};

struct Backend {
    // The database as the lines name it when it acted by itself: "SQLite rolled back ...".
    const char *name;

    // --- A statement of the user's text ---
    // Finds the statement that begins at pos of the UTF-8 command text and prepares it. False when it
    // cannot: its echo and its error are written, and used says how much of the text it took.
    bool (*prepare)(Session &s, const std::string &text, std::size_t pos, PreparedStatement &statement);
    // Runs the statement last prepared: its rows through the row sink, its answer ("3 rows changed.");
    // changed is set when it left something to save. False when it failed, with its error written.
    bool (*execute)(Session &s, const PreparedStatement &statement, Tally &tally, bool &changed);

    // Whether the database can take SAVE or ROLLBACK at all; when not (the connection is lost), the
    // back end has said so. Null: it always can.
    bool (*ready)(Session &s);
    // The side pane's last status line once the database is gone (the connection lost): what went
    // with it. Empty while it is there; null: it never goes.
    std::string (*goneText)(Session &s);

    // --- The transaction behind SAVE, in the back end's dialect ---
    // BEGIN is sent as the user wrote it (SQLite); else changes are held until SAVE anyway.
    bool explicitBegin;
    // A failed statement may abort or end the transaction whatever it was (a server): the command's own
    // savepoint is set before its first statement, reads too. Else at its first change.
    bool guardReads;
    // Stopping a statement that writes rolls back the whole transaction (SQLite): the Stop window says
    // what that costs. Else a stop undoes only the command.
    bool stopDiscardsTransaction;
    // Whether a transaction is open on the connection.
    bool (*inTransaction)(Session &s);
    // A savepoint of the engine's own (a transaction begun first where none is open).
    OwnResult (*savepoint)(Session &s, SavepointStep step, const std::string &name, std::string &error);
    // Makes the transaction durable, waiting longer for another program's lock at the close; false
    // with its error lines written, and why (one line, UTF-8) for a message box.
    bool (*commit)(Session &s, bool atClose, std::string &why);
    // Ends the transaction undone; false with the error written unless quiet.
    bool (*rollback)(Session &s, bool quiet);
    // What stops a commit that left the changes unsaved, when the back end can tell (null: nothing).
    void (*explainFailedCommit)(Session &s);

    // --- The catalog for the dot commands, as UTF-8 lines; false with the error written ---
    // Table and view names (PATTERN as in LIKE, or empty for all).
    bool (*tables)(Session &s, const std::string &pattern, std::vector<std::string> &names);
    // The schema of all, or of the table, view or index of that exact name, in an order that runs again.
    bool (*schema)(Session &s, const std::string &name, std::vector<std::string> &statements);
    // The indexes of all tables, or of the table of that exact name.
    bool (*indexes)(Session &s, const std::string &table, std::vector<std::string> &names);

    // The first lines after the database is open.
    void (*writeStartLines)(Session &s);
    // Closes a connection (its transaction ended already) and frees it; writes nothing. False with the
    // reason (UTF-8) when it cannot be closed, and then it stays.
    bool (*close)(Connection *connection, std::string &error);
    // Asks the statement that runs now to stop; called from another thread than the one running it.
    void (*interrupt)(Connection &connection);

    // The back end's own dot commands, after the core's.
    const DotCommand *commands;
    std::size_t commandCount;

    // What the database does of .import (core/import.h); null: it takes none.
    const ImportTarget *import;
};

} // namespace kovsql
