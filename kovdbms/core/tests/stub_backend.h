#pragma once
// A back end of the tests' own behind the core's table of functions, as the console's tests have the
// scripted engine: its statements are words (below), it keeps a journal of every call the core made,
// and its transaction is a flag. The core's rules are then tested without any database.
//   ROWS n      a result of n rows (columns n and t: the row's number, and "r<number>")
//   WRITE x     a change of one row
//   FAIL x      fails ("Error: stub failure: FAIL x"); with loseOnFailure it ends the transaction too
//   DDL x       commits the open transaction by itself, as MariaDB's DDL does
//   NOMEM x     runs out of memory (std::bad_alloc)
//   anything else runs and changes nothing
// Its dot command .stubbed echoes its words; .stubbed WRITE changes 3 rows, .stubbed FAIL fails as FAIL
// does. Its .import keeps the tables it makes and the rows it is given (each as its values joined by
// "|"); a row whose first value is FAIL fails as FAIL does.
#include "core/backend.h"
#include "core/command.h"
#include "core/dot_commands.h"
#include "core/import.h"
#include "core/row_sink.h"
#include "core/sql_text.h"
#include "core/tests/codecs.h"
#include "core/transaction.h"

#include <atomic>
#include <chrono>
#include <map>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace kovtest {

struct StubConnection : kovsql::Connection {
    std::vector<std::string> journal;
    bool open = false;
    bool loseOnFailure = false;    // a failure ends the whole transaction, as SQLite's ON CONFLICT ROLLBACK
    bool refuseSavepoints = false; // the database takes no savepoint
    std::string prepared;
    std::map<std::string, std::vector<std::string>> tables; // their columns
    std::vector<std::string> rows;                          // the rows inserted
    // The close waits this long; a stop that reaches the connection meanwhile is a breach.
    int closeMs = 0;
    std::atomic<bool> closing{false};
};

// Stops that reached a stub connection while it was being closed, or after (counted here, since the
// connection is gone then).
inline std::atomic<int> g_stopsWhileClosing{0};
// Set as a stub connection begins to close.
inline std::atomic<bool> g_closeBegun{false};

inline StubConnection &Stub(kovsql::Session &s) {
    return *static_cast<StubConnection *>(s.connection);
}

inline bool StubPrepare(kovsql::Session &s, const std::string &text, std::size_t pos,
                        kovsql::PreparedStatement &st) {
    std::size_t end = text.find(';', pos);
    end = end == std::string::npos ? text.size() : end + 1;
    st.used = end - pos;
    st.text = kovsql::TrimSql(text.substr(pos, st.used));
    std::string word = st.text;
    while (!word.empty() && word.back() == ';') {
        word.pop_back();
    }
    st.empty = word.empty();
    st.writes = word.rfind("WRITE", 0) == 0 || word.rfind("FAIL", 0) == 0;
    st.commits = st.outside = word.rfind("DDL", 0) == 0;
    Stub(s).prepared = word;
    Stub(s).journal.push_back("prepare " + word);
    return true;
}

inline bool StubExecute(kovsql::Session &s, const kovsql::PreparedStatement &, kovsql::Tally &tally,
                        bool &changed) {
    StubConnection &c = Stub(s);
    const std::string sql = c.prepared;
    c.journal.push_back("execute " + sql);
    c.open = true;
    if (sql.rfind("FAIL", 0) == 0) {
        if (c.loseOnFailure) {
            c.open = false;
        }
        return kovsql::SayError(s, "stub failure: " + sql);
    }
    if (sql.rfind("NOMEM", 0) == 0) {
        throw std::bad_alloc();
    }
    if (sql.rfind("ROWS ", 0) == 0) {
        const int n = std::atoi(sql.c_str() + 5);
        kovsql::RowSink sink;
        if (!kovsql::BeginRows(s, sink, {"n", "t"}, true)) {
            return false;
        }
        for (int i = 1; i <= n; ++i) {
            if (!kovsql::WantsRow(s, sink)) {
                if (!kovsql::CountRow(s, sink)) {
                    break;
                }
                continue;
            }
            const std::string number = std::to_string(i);
            const std::string text = "r" + number;
            const kovsql::Value values[] = {{kovsql::ValueType::Integer, number.data(), number.size()},
                                            {kovsql::ValueType::Text, text.data(), text.size()}};
            if (!kovsql::PutRow(s, sink, values)) {
                break;
            }
        }
        return kovsql::EndRows(s, sink, tally);
    }
    if (sql.rfind("DDL", 0) == 0) {
        c.open = false;
        kovsql::Out(s, "Committed.");
        return true;
    }
    changed = sql.rfind("WRITE", 0) == 0;
    tally.changed += changed ? 1 : 0;
    kovsql::Out(s, changed ? "Written." : "Done.");
    return true;
}

inline bool StubInTransaction(kovsql::Session &s) {
    return Stub(s).open;
}

inline kovsql::OwnResult StubSavepoint(kovsql::Session &s, kovsql::SavepointStep step,
                                       const std::string &name, std::string &error) {
    StubConnection &c = Stub(s);
    static const char *const kSteps[] = {"place", "undo", "release"};
    c.journal.push_back(std::string("savepoint ") + kSteps[static_cast<int>(step)] + " " + name);
    if (step == kovsql::SavepointStep::Place && c.refuseSavepoints) {
        return kovsql::OwnResult::Refused;
    }
    if (step != kovsql::SavepointStep::Place && !c.open) {
        error = "no such savepoint";
        return kovsql::OwnResult::TransactionGone;
    }
    c.open = true;
    return kovsql::OwnResult::Done;
}

inline bool StubCommit(kovsql::Session &s, bool atClose, std::string &) {
    Stub(s).journal.push_back(atClose ? "commit at close" : "commit");
    Stub(s).open = false;
    return true;
}

inline bool StubRollback(kovsql::Session &s, bool quiet) {
    Stub(s).journal.push_back(quiet ? "rollback quietly" : "rollback");
    Stub(s).open = false;
    return true;
}

inline bool StubCatalog(kovsql::Session &s, const std::string &name, std::vector<std::string> &values) {
    Stub(s).journal.push_back("catalog [" + name + "]");
    values = {name.empty() ? "all" : name};
    return true;
}

inline void StubStartLines(kovsql::Session &s) {
    kovsql::Out(s, "Stub " + s.connection->shownName);
}

inline bool StubClose(kovsql::Connection *connection, std::string &) {
    auto *c = static_cast<StubConnection *>(connection);
    c->closing = true;
    g_closeBegun = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(c->closeMs));
    c->closing = false;
    delete c;
    return true;
}

inline void StubInterrupt(kovsql::Connection &connection) {
    if (static_cast<StubConnection &>(connection).closing) {
        ++g_stopsWhileClosing;
    }
}

inline bool StubCommand(kovsql::Session &s, const std::vector<std::string> &words, kovsql::Tally &tally) {
    if (words.size() > 1 && words[1] == "FAIL") {
        if (Stub(s).loseOnFailure) {
            Stub(s).open = false;
        }
        return kovsql::SayError(s, "stub command failed");
    }
    if (words.size() > 1 && words[1] == "WRITE") {
        if (!kovsql::PlaceCommandSavepoint(s)) {
            return false;
        }
        ++s.tx.unsaved;
        tally.changed += 3;
    }
    std::string joined;
    for (const std::string &w : words) {
        joined += "[" + w + "]";
    }
    kovsql::Out(s, "stub command " + joined);
    return true;
}

inline bool StubImportColumns(kovsql::Session &s, const std::string &table, bool &exists,
                              std::vector<std::string> &names, std::string &) {
    const auto found = Stub(s).tables.find(table);
    exists = found != Stub(s).tables.end();
    names = exists ? found->second : std::vector<std::string>();
    return true;
}

inline bool StubImportCreate(kovsql::Session &s, const std::string &table,
                             const std::vector<std::string> &names, std::string &) {
    std::string joined;
    for (const std::string &name : names) {
        joined += "[" + name + "]";
    }
    Stub(s).journal.push_back("create " + table + " " + joined);
    Stub(s).tables[table] = names;
    return true;
}

inline bool StubImportBegin(kovsql::Session &s, const std::string &table, std::size_t width, std::string &) {
    Stub(s).journal.push_back("begin insert into " + table + " of " + std::to_string(width));
    return true;
}

inline bool StubImportInsert(kovsql::Session &s, const kovsql::TextRows &rows, std::size_t &failed,
                             std::string &error) {
    StubConnection &c = Stub(s);
    c.journal.push_back("insert " + std::to_string(rows.rows()) + " rows from line " +
                        std::to_string(rows.lines.empty() ? 0 : rows.lines[0]));
    std::size_t begin = 0;
    for (std::size_t r = 0; r < rows.rows(); ++r) {
        std::string row;
        for (std::size_t f = 0; f < rows.width; ++f) {
            const std::size_t end = rows.ends[r * rows.width + f];
            row += (f > 0 ? "|" : "") + rows.bytes.substr(begin, end - begin);
            begin = end;
        }
        if (row.rfind("FAIL", 0) == 0) {
            if (c.loseOnFailure) {
                c.open = false;
            }
            failed = r;
            error = "stub failure: " + row;
            return false;
        }
        c.rows.push_back(row);
    }
    return true;
}

inline void StubImportEnd(kovsql::Session &s) {
    Stub(s).journal.push_back("end insert");
}

inline const kovsql::ImportTarget kStubImport = {StubImportColumns, StubImportCreate, StubImportBegin,
                                                 StubImportInsert, StubImportEnd};

inline const kovsql::DotCommand kStubCommands[] = {
    {".stubbed", 0, 2, StubCommand, "[A [B]]", "at most two words", "the stub's own command", true},
    kovsql::kImportCommand,
};

// clang-format off
inline const kovsql::Backend kStubBackend = {
    "The stub",
    StubPrepare,
    StubExecute,
    nullptr,
    nullptr,
    false,
    false,
    true,
    StubInTransaction,
    StubSavepoint,
    StubCommit,
    StubRollback,
    nullptr,
    StubCatalog,
    StubCatalog,
    StubCatalog,
    StubStartLines,
    StubClose,
    StubInterrupt,
    kStubCommands,
    2,
    &kStubImport,
};
// clang-format on

// The stub as a server: every command in a savepoint of its own, reads too.
inline const kovsql::Backend kGuardingStubBackend = [] {
    kovsql::Backend b = kStubBackend;
    b.guardReads = true;
    return b;
}();

inline StubConnection *NewStub(const std::string &name) {
    auto *c = new StubConnection;
    c->backend = &kStubBackend;
    c->shownName = name;
    return c;
}

// A session over the stub, with the console's panes stood in for.
struct StubEngine {
    kovsql::Session session;
    Lines out;
    Lines side;
    kovsql::Progress progress;

    StubEngine() {
        session.panes.codec = kLatin1;
        session.panes.out = [this](const std::string &line) { out.push_back(line); };
        session.panes.side = [this](const std::string &line) { side.push_back(NoTime(line)); };
        session.command.progress = &progress;
        session.openDatabase = [](kovsql::Session &, const std::string &name,
                                  kovsql::OpenFailure &) -> kovsql::Connection * { return NewStub(name); };
        kovsql::SetConnection(session, NewStub("first"));
    }
    ~StubEngine() {
        kovsql::CloseDatabase(session);
    }
    StubConnection &Db() {
        return Stub(session);
    }
    // Runs a command with fresh panes and journal.
    bool Run(const std::string &command) {
        out.clear();
        side.clear();
        Db().journal.clear();
        progress.rows = 0;
        return kovsql::ExecCommand(session, command);
    }
    std::string Side() const {
        return side.size() == 3 ? side[0] + " | " + side[1] + " | " + side[2]
                                : "(" + std::to_string(side.size()) + " side lines)";
    }
};

} // namespace kovtest
