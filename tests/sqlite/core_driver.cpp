// The engine's core on the host, driven by the same scripts as the DLL (driver_script.h) and writing
// the same lines, so that the tests that look at files can run against either. The console's code page
// here is UTF-8 itself, and each of its bytes takes a cell as in the console's code pages, so the
// tests cut the tables of both drivers by bytes.
//   sqlite_core_driver SCRIPT
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/close_decision.h"
#include "core/command.h"
#include "host/host_files.h"
#include "sqlite/sqlite_backend.h"
#include "tests/sqlite/driver_script.h"

namespace {

void Emit(const std::string &line) {
    const std::string bytes = line + "\n";
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            return;
        }
        done += static_cast<std::size_t>(n);
    }
}

std::string Same(const std::string &text) {
    return text;
}

std::size_t Bytes(const std::string &utf8) {
    return utf8.size();
}

// The answers of the script's @answer steps, in turn.
std::vector<std::string> g_answers;
std::size_t g_nextAnswer = 0;

// A box that only says something: its text, line breaks as blanks.
void Tell(const std::string &text) {
    std::string line = text;
    for (char &c : line) {
        if (c == '\n') {
            c = ' ';
        }
    }
    Emit("box " + line);
}

bool Answer(const std::string &text, const char *yes) {
    Tell(text);
    return g_nextAnswer < g_answers.size() && g_answers[g_nextAnswer++] == yes;
}

int RunSteps(const std::vector<DriverStep> &steps) {
    kovsql::Session session;
    session.panes.codec = kovsql::Codec{Same, Same, Bytes, nullptr};
    session.panes.out = [](const std::string &line) { Emit("out " + line); };
    session.panes.side = [](const std::string &line) { Emit("side " + line); };
    session.openDatabase = kovsql::OpenSqliteNamed;
    session.files = &kovsql::kHostFiles;
    for (const DriverStep &step : steps) {
        switch (step.kind) {
        case StepKind::Acp:
            std::fprintf(stderr, "sqlite_core_driver: no ANSI code page on the host\n");
            return 3;
        case StepKind::Init: {
            Emit("call init");
            const std::string name = kovsql::DatabaseNameFromTail(step.text.c_str());
            kovsql::OpenFailure failure;
            kovsql::Connection *c = kovsql::OpenSqlite(session, name, name, failure);
            const bool ok = c != nullptr;
            if (ok) {
                kovsql::SetConnection(session, c);
                kovsql::WriteStartLines(session);
            } else {
                Emit("out " + kovsql::CannotOpenText(name, failure));
            }
            Emit(ok ? "init 1" : "init 0");
            break;
        }
        case StepKind::Exec:
            Emit("call exec");
            Emit(kovsql::ExecCommand(session, step.text) ? "exec 1" : "exec 0");
            break;
        case StepKind::Answer:
            g_answers.push_back(step.text);
            break;
        case StepKind::Stop: {
            Emit("call stop");
            kovsql::CloseQuestions q;
            q.askSave = [](const std::string &text) { return Answer(text, "yes"); };
            q.askRetry = [](const std::string &text) { return Answer(text, "retry"); };
            q.tell = [](const std::string &text) { Tell(text); };
            Emit(kovsql::CloseDatabase(session, q) ? "stop 1" : "stop 0");
            break;
        }
        case StepKind::Await: {
            int waited = 0;
            while (access(step.text.c_str(), F_OK) != 0) {
                if (waited++ == kAwaitSeconds * 20) {
                    std::fprintf(stderr, "sqlite_core_driver: no %s after %d s\n", step.text.c_str(),
                                 kAwaitSeconds);
                    return 4;
                }
                usleep(50000);
            }
            Emit("await " + step.text);
            break;
        }
        }
    }
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    std::vector<DriverStep> steps;
    if (!LoadDriverScript(argc, argv, "sqlite_core_driver", steps)) {
        return 2;
    }
    Emit("version " + std::to_string(kovsql::kVersionNumber));
    return RunSteps(steps);
}
