// Runs one long statement on a thread of its own through a back end, asks the back end to stop it
// from the main thread after a while, and says how long the statement then took to end:
//   odbc_cancel_driver TAIL SQL DELAY_MS
// TAIL is a connection string (the ODBC back end) or ":memory:" (the SQLite back end). Writes the
// engine's lines as "out LINE" and at the end "stopped after N ms" and "result R".
#include <windows.h>

#include "core/command.h"
#include "odbc/odbc_backend.h"
#include "odbc/odbc_text.h"
#include "sqlite/sqlite_backend.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string Same(const std::string &s) {
    return s;
}

std::size_t Bytes(const std::string &s) {
    return s.size();
}

struct Run {
    kovsql::Session *session;
    std::string sql;
    bool ok;
};

DWORD WINAPI RunCommandThread(LPVOID arg) {
    auto *run = static_cast<Run *>(arg);
    run->ok = kovsql::ExecCommand(*run->session, run->sql);
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: odbc_cancel_driver TAIL SQL DELAY_MS\n");
        return 2;
    }
    kovsql::Session session;
    session.panes.codec = kovsql::Codec{Same, Same, Bytes, nullptr};
    session.panes.out = [](const std::string &line) { std::printf("out %s\n", line.c_str()); };
    kovsql::Progress progress;
    session.command.progress = &progress;
    std::string connection;
    kovsql::Connection *open = nullptr;
    kovsql::OpenFailure failure;
    std::vector<std::string> whyLines;
    if (kovsql::odbc::ConnectionStringFromTail(argv[1], connection)) {
        open = kovsql::odbc::Connect(session, connection, connection, nullptr, whyLines);
    } else {
        open = kovsql::OpenSqlite(session, argv[1], argv[1], failure);
    }
    if (open == nullptr) {
        for (const std::string &line : whyLines) {
            std::printf("out %s\n", line.c_str());
        }
        std::printf("out not open %s\n", failure.why.c_str());
        return 1;
    }
    kovsql::SetConnection(session, open);
    Run run{&session, argv[2], false};
    HANDLE thread = CreateThread(nullptr, 0, RunCommandThread, &run, 0, nullptr);
    Sleep(static_cast<DWORD>(std::atoi(argv[3])));
    const auto asked = std::chrono::steady_clock::now();
    progress.stop = true;
    kovsql::InterruptStatement(session);
    WaitForSingleObject(thread, INFINITE);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked)
            .count();
    CloseHandle(thread);
    std::printf("stopped after %ld ms\nresult %d\n", static_cast<long>(ms), run.ok ? 1 : 0);
    kovsql::CloseDatabase(session);
    std::fflush(stdout);
    return 0;
}
