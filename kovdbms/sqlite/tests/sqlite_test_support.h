#pragma once
// What the SQLite back end's tests on the host share: an engine over a SQLite database with the
// console's code page stood in for, files in a temporary folder.
#include "core/close_decision.h"
#include "core/command.h"
#include "core/dot_commands.h"
#include "core/echo.h"
#include "core/result_table.h"
#include "core/save_lines.h"
#include "core/transaction.h"
#include "host/host_files.h"
#include "core/tests/codecs.h"
#include "core/tests/folder.h"
#include "sqlite/sqlite_backend.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace kovtest {

struct Engine {
    kovsql::Session session;
    Lines out;
    Lines side;

    std::string why; // why the last Open failed

    explicit Engine(const kovsql::Codec &codec = kLatin1) {
        session.panes.codec = codec;
        session.panes.out = [this](const std::string &line) { out.push_back(line); };
        session.panes.side = [this](const std::string &line) { side.push_back(NoTime(line)); };
        session.openDatabase = kovsql::OpenSqliteNamed;
        session.files = &kovsql::kHostFiles;
    }
    ~Engine() {
        kovsql::CloseDatabase(session);
    }
    bool Open(const std::string &name) {
        return OpenAs(name, name);
    }
    // Opens a database named in its lines as shown.
    bool OpenAs(const std::string &name, const std::string &shown) {
        kovsql::OpenFailure failure;
        kovsql::Connection *c = kovsql::OpenSqlite(session, name, shown, failure);
        why = failure.why;
        if (c != nullptr) {
            kovsql::SetConnection(session, c);
        }
        return c != nullptr;
    }
    // Runs a command with fresh panes.
    bool Run(const std::string &command) {
        out.clear();
        side.clear();
        return kovsql::ExecCommand(session, command);
    }
    // The three status lines, joined by " | ".
    std::string Side() const {
        return side.size() == 3 ? side[0] + " | " + side[1] + " | " + side[2]
                                : "(" + std::to_string(side.size()) + " side lines)";
    }
};

struct TempFile {
    std::string path;
    TempFile() {
        char name[] = "/tmp/kovsql-XXXXXX";
        const int fd = mkstemp(name);
        close(fd);
        path = name;
        std::remove(path.c_str());
    }
    ~TempFile() {
        std::remove(path.c_str());
        std::remove((path + "-journal").c_str());
    }
};

} // namespace kovtest
