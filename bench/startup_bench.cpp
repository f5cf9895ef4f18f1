// Start-up of the console, from process start to its greeting in the output window, against the
// smallest window program (bench_minimal) to its visible edit control, and against that program
// doing the platform work that the console's start needs besides (bench_minimal loads). All beside
// this driver; the console with the scripted engine's kovdbms.dll. They take turns; each instance
// is closed (WM_CLOSE) and has ended before the next starts.
//   bench_startup RUNS [FOLDER]
// With FOLDER, the kovapi.exe and kovdbms.dll there are measured instead (the release build with the
// engine that ships, as users run it); the minimal programs are still those beside this driver.
// A program counts as started when its pane is visible and its message loop answers.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_report.h"

namespace {

constexpr char kGreeting[] = "\r\nWelcome to KOV API interface!\r\nKovAPI DBMS Version 4.10.00\r\n";
// Any engine's greeting: its version line is never shorter than the scripted engine's.
constexpr char kGreetingStart[] = "\r\nWelcome to KOV API interface!\r\nKovAPI DBMS Version ";
constexpr int kOutputId = 10031;
constexpr double kRunLimitUs = 30e6;

struct Program {
    const char *name;
    const char *exe;
    const char *args;
    const char *className;
    bool console;
};

const Program kPrograms[] = {{"kovapi.exe", "kovapi.exe", "", "MainWnd", true},
                             {"bench_minimal.exe", "bench_minimal.exe", "", "KovMinimal", false},
                             {"bench_minimal.exe loads", "bench_minimal.exe", " loads", "KovMinimal", false}};
constexpr int kProgramCount = sizeof kPrograms / sizeof kPrograms[0];

struct Run {
    bool ok;
    double startUs;
    double closeUs;
    DWORD exitCode;
    std::string note;
};

std::string ExeDirectory() {
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    std::string dir(path, n);
    const std::size_t slash = dir.find_last_of("\\/");
    return slash == std::string::npos ? std::string(".") : dir.substr(0, slash);
}

HWND FindProcessWindow(DWORD pid, const char *className) {
    HWND hWnd = nullptr;
    while ((hWnd = FindWindowExA(nullptr, hWnd, className, nullptr)) != nullptr) {
        DWORD owner = 0;
        GetWindowThreadProcessId(hWnd, &owner);
        if (owner == pid)
            return hWnd;
    }
    return nullptr;
}

// The pane that shows the program has started; null until it exists.
HWND ProgramPane(const Program &p, HWND hMain) {
    return p.console ? GetDlgItem(hMain, kOutputId) : FindWindowExA(hMain, nullptr, "EDIT", nullptr);
}

bool TextLength(HWND hPane, DWORD_PTR &length) {
    return SendMessageTimeoutA(hPane, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length) != 0;
}

bool Ready(const Program &p, HWND hPane) {
    if (!hPane || !IsWindowVisible(hPane))
        return false;
    DWORD_PTR length = 0;
    if (!TextLength(hPane, length))
        return false;
    return !p.console || length >= sizeof kGreeting - 1;
}

std::string PaneText(HWND hPane) {
    DWORD_PTR length = 0;
    if (!TextLength(hPane, length))
        return std::string();
    std::string text(length + 1, '\0');
    DWORD_PTR got = 0;
    SendMessageTimeoutA(hPane, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(&text[0]), SMTO_ABORTIFHUNG,
                        5000, &got);
    text.resize(got);
    return text;
}

// Another engine may write lines of its own at its start, before the greeting; the greeting ends the text.
bool GreetingOk(const std::string &text, bool anyEngine) {
    if (!anyEngine)
        return text == kGreeting;
    const std::size_t at = text.rfind(kGreetingStart);
    const std::size_t versionAt = at + sizeof kGreetingStart - 1;
    return at != std::string::npos && text.size() > versionAt + 2 &&
           text.find('\n', versionAt) == text.size() - 1;
}

// anyEngine: the console's engine is not the scripted one, so its version line is not known.
Run RunOnce(const Program &p, const std::string &dir, bool anyEngine) {
    Run run = {false, 0, 0, 0, ""};
    const std::string exe = dir + "\\" + p.exe;
    std::string cmdLine = "\"" + exe + "\"" + p.args;
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    const double t0 = NowUs();
    if (!CreateProcessA(exe.c_str(), &cmdLine[0], nullptr, nullptr, FALSE, 0, nullptr, dir.c_str(), &si,
                        &pi)) {
        run.note = Format("cannot start %s (error %lu)", exe.c_str(), GetLastError());
        return run;
    }
    HWND hMain = nullptr;
    HWND hPane = nullptr;
    for (;;) {
        if (!hMain)
            hMain = FindProcessWindow(pi.dwProcessId, p.className);
        if (hMain && !hPane)
            hPane = ProgramPane(p, hMain);
        if (Ready(p, hPane) && (!anyEngine || GreetingOk(PaneText(hPane), true)))
            break;
        if (WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0) {
            run.note = "ended before it was ready";
            break;
        }
        if (NowUs() - t0 > kRunLimitUs) {
            run.note = "not ready after 30 s";
            TerminateProcess(pi.hProcess, 1);
            break;
        }
        Sleep(1);
    }
    const double t1 = NowUs();
    if (run.note.empty()) {
        run.ok = true;
        run.startUs = t1 - t0;
        if (p.console && !GreetingOk(PaneText(hPane), anyEngine))
            run.note = "unexpected greeting";
        PostMessageA(hMain, WM_CLOSE, 0, 0);
        if (WaitForSingleObject(pi.hProcess, 30000) != WAIT_OBJECT_0) {
            run.note = "did not end within 30 s of WM_CLOSE";
            TerminateProcess(pi.hProcess, 1);
            WaitForSingleObject(pi.hProcess, 5000);
        }
        run.closeUs = NowUs() - t1;
    }
    GetExitCodeProcess(pi.hProcess, &run.exitCode);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return run;
}

} // namespace

int main(int argc, char **argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 10;
    if (runs < 1) {
        std::fprintf(stderr, "usage: bench_startup RUNS [FOLDER]\n");
        return 2;
    }
    const std::string dir = ExeDirectory();
    const bool release = argc > 2;
    const std::string consoleDir = release ? argv[2] : dir;
    const auto runOnce = [&](const Program &p) {
        return RunOnce(p, p.console ? consoleDir : dir, release && p.console);
    };
    // One untimed run of each first, so that both find the session and the files warm.
    for (const Program &p : kPrograms) {
        const Run warm = runOnce(p);
        if (!warm.ok) {
            std::fprintf(stderr, "bench_startup: %s: %s\n", p.name, warm.note.c_str());
            return 1;
        }
    }
    std::vector<double> start[kProgramCount], close[kProgramCount];
    int failures = 0;
    for (int r = 0; r < runs; ++r) {
        // Each run starts with the next program in turn.
        for (int k = 0; k < kProgramCount; ++k) {
            const int which = (r + k) % kProgramCount;
            const Run run = runOnce(kPrograms[which]);
            if (run.ok) {
                start[which].push_back(run.startUs);
                close[which].push_back(run.closeUs);
            }
            if (!run.ok || !run.note.empty() || run.exitCode != 0) {
                ++failures;
                PrintDetail("start-up run %d of %s: %s, exit code %lu", r + 1, kPrograms[which].name,
                            run.note.empty() ? "ok" : run.note.c_str(), run.exitCode);
            }
        }
    }
    for (int k = 0; k < kProgramCount; ++k) {
        std::string all;
        for (double us : start[k])
            all += Format(" %.0f", us / 1000);
        PrintDetail("start-up of %s, ms:%s; median close (WM_CLOSE to process end) %s", kPrograms[k].name,
                    all.c_str(), FormatDuration(Median(close[k])).c_str());
    }
    if (failures > 0)
        PrintDetail("warning: %d runs failed or ended with a nonzero exit code", failures);
    const double console = Median(start[0]);
    const double minimal = Median(start[1]);
    const double loads = Median(start[2]);
    const double ratio = console / minimal;
    PrintRow(Format("Start-up to the greeting (%s) vs a minimal window program, medians of %d",
                    release ? "release build: kovapi.exe optimised and stripped, the engine that ships"
                            : "kovapi.exe, scripted engine",
                    runs),
             FormatDuration(console), FormatDuration(minimal), Format("%.2f", ratio),
             TargetText("<= 1.2", ratio <= 1.2));
    PrintRow(Format("Start-up to the greeting%s vs the minimal program that also loads the common controls, "
                    "the engine library and the pane font",
                    release ? " (release build)" : ""),
             FormatDuration(console), FormatDuration(loads), Format("%.2f", console / loads), "-");
    return 0;
}
