// Drives kovdbms.dll (the one beside this program) through its four entry points as the console would,
// following a script (driver_script.h), and writes what the engine did to stdout, one line each:
//   acp N         the ANSI code page (after an @acp step)
//   await FILE    FILE is there (after an @await step)
//   call STEP     just before the entry point is called (init, exec, stop)
//   out LINE      a line through the output callback, bytes unchanged
//   side LINE     a line through the side callback
//   STEP RESULT   the entry point's result
//   box TEXT      a message box of the engine (its line breaks as blanks), answered by the script
//   at MS         before the lines of each output call, with KOV_SQL_CALL_TIMES=1 in the environment:
//                 the milliseconds since the driver started
// Every line is written straight to the handle, so a process killed during a call has shown all
// of them up to that call.
//   sqlite_driver SCRIPT
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/kovdbms.h"
#include "tests/sqlite/driver_script.h"
#include "tests/sqlite/import_patch.h"

namespace {

void Emit(const std::string &line) {
    const std::string bytes = line + "\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
              nullptr);
}

// One call may hand over many lines joined by CR LF: each is written as the pane shows it, a line
// of its own.
void EmitLines(const char *prefix, const char *text) {
    const std::string all(text);
    std::size_t from = 0;
    for (std::size_t at; (at = all.find("\r\n", from)) != std::string::npos; from = at + 2) {
        Emit(prefix + all.substr(from, at - from));
    }
    Emit(prefix + all.substr(from));
}

// Whether each output call is preceded by its time.
const bool g_callTimes = [] {
    char value[8] = "";
    return GetEnvironmentVariableA("KOV_SQL_CALL_TIMES", value, sizeof value) > 0 && value[0] == '1';
}();
const ULONGLONG g_started = GetTickCount64();

void __stdcall OnOut(const char *line) {
    if (g_callTimes) {
        Emit("at " + std::to_string(GetTickCount64() - g_started));
    }
    EmitLines("out ", line);
}

void __stdcall OnSide(const char *line) {
    EmitLines("side ", line);
}

// The answers of the script's @answer steps, in turn; the engine's boxes get them instead of a user.
std::vector<std::string> g_answers;
std::size_t g_nextAnswer = 0;

int WINAPI AnswerBox(HWND, LPCSTR text, LPCSTR, UINT style) {
    std::string line = text;
    for (char &c : line) {
        if (c == '\n') {
            c = ' ';
        }
    }
    Emit("box " + line);
    const std::string answer = g_nextAnswer < g_answers.size() ? g_answers[g_nextAnswer++] : "";
    // The question at close and the one after a failed save are both Yes or No ("retry": Yes).
    if ((style & MB_TYPEMASK) == MB_YESNO) {
        return answer == "yes" || answer == "retry" ? IDYES : IDNO;
    }
    if ((style & MB_TYPEMASK) == MB_RETRYCANCEL) {
        return answer == "retry" ? IDRETRY : IDCANCEL;
    }
    return IDOK;
}

int RunSteps(const std::vector<DriverStep> &steps) {
    ReplaceImport(GetModuleHandleA("kovdbms.dll"), "user32.dll", "MessageBoxA",
                  reinterpret_cast<void *>(AnswerBox));
    for (const DriverStep &step : steps) {
        switch (step.kind) {
        case StepKind::Acp: {
            const UINT acp = GetACP();
            Emit("acp " + std::to_string(acp));
            if (std::to_string(acp) != step.text) {
                std::fprintf(stderr, "sqlite_driver: the ANSI code page is %u, not %s\n", acp,
                             step.text.c_str());
                return 3;
            }
            break;
        }
        case StepKind::Init:
            Emit("call init");
            Emit("init " + std::to_string(KovDBMS_Init(nullptr, OnOut, OnSide, step.text.c_str())));
            break;
        case StepKind::Exec:
            Emit("call exec");
            Emit("exec " + std::to_string(KovDBMS_Exec(nullptr, step.text.c_str())));
            break;
        case StepKind::Answer:
            g_answers.push_back(step.text);
            break;
        case StepKind::Stop:
            Emit("call stop");
            Emit("stop " + std::to_string(KovDBMS_Stop(nullptr)));
            break;
        case StepKind::Await: {
            int waited = 0;
            while (GetFileAttributesA(step.text.c_str()) == INVALID_FILE_ATTRIBUTES) {
                if (waited++ == kAwaitSeconds * 20) {
                    std::fprintf(stderr, "sqlite_driver: no %s after %d s\n", step.text.c_str(),
                                 kAwaitSeconds);
                    return 4;
                }
                Sleep(50);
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
    if (!LoadDriverScript(argc, argv, "sqlite_driver", steps)) {
        return 2;
    }
    Emit("version " + std::to_string(KovDBMS_VersionNumber()));
    return RunSteps(steps);
}
