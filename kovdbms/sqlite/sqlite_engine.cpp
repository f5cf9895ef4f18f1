// The four entry points of the SQLite kovdbms.dll, and the console's ANSI code page against SQLite's
// UTF-8. Exported by their decorated names through engine/kovdbms.def alone.
//
// A command runs on a thread of the engine's own, with a stack deep enough for SQLite's own depth
// limits; the console's thread waits for it while it runs the thread's messages, so the panes are
// painted and the window answers. Lines written on the engine's thread are queued and handed to the
// console's callbacks on the console's thread only, in order, many output lines a call.
#define KOVDBMS_API
#include "engine/kovdbms.h"

#include "default_database.h"
#include "device_names.h"
#include "line_batch.h"
#include "odbc_backend.h"
#include "odbc_text.h"
#include "sqlite_backend.h"
#include "sqlite_face.h"
#include "stop_text.h"
#include "stop_window.h"
#include "wide_text.h"
#include "windows_files.h"

#include <new>
#include <string>
#include <vector>

namespace {

// The engine thread's stack (address space reserved). Measured with the stack painted beforehand:
// a chain of 2,000 triggers, 3,000 tables chained by ON DELETE CASCADE and 5,000 nested views each
// reach SQLite's own limit (trigger depth 1000, expression depth 1000) after about 2.4 MB of stack,
// more than the console's 2 MB; 64 MB leaves a wide margin for statements near those limits, and
// is small beside the 2 GB of a 32-bit process. SQLite's default limits stay.
constexpr SIZE_T kEngineStackBytes = 64u * 1024 * 1024;
// Output lines wait at most this long (ms) for more to join them in one call.
constexpr ULONGLONG kPendingMs = 50;
// The console's thread looks at the queue at least this often (ms) while a command runs.
constexpr DWORD kWakeMs = 25;
// The Stop window's texts are renewed this often (ms).
constexpr ULONGLONG kStopUpdateMs = 250;
// The engine's thread waits when this many bytes of calls wait for the console.
constexpr std::size_t kQueueBytes = 4 * kovsql::kBatchBytes;

// The console's panes, known between Init and Stop.
EngineLineCallback g_out = nullptr;
EngineLineCallback g_side = nullptr;
// The open database; none before Init, after a refused Init and after Stop.
kovsql::Session g_session;

// What the engine's thread hands to the console's thread while a command runs.
struct Handover {
    CRITICAL_SECTION lock;
    kovsql::LineBatch batch;
    bool signalled = false;
    HANDLE linesReady = nullptr; // auto-reset: calls wait for the console
    HANDLE room = nullptr;       // manual-reset: the queue has room again
    // The running statement, for the Stop window.
    std::string statement;
    bool writes = false;
    int unsaved = 0;
};
Handover g_hand;
bool g_handReady = false;
// Set while a command runs on the engine's thread: its lines are queued.
volatile LONG g_running = 0;
kovsql::Progress g_progress;

std::string AnsiToUtf8(const std::string &ansi) {
    return kovsql::Narrow(CP_UTF8, kovsql::Widen(CP_ACP, ansi));
}

std::string Utf8ToAnsi(const std::string &utf8) {
    return kovsql::Narrow(CP_ACP, kovsql::Widen(CP_UTF8, utf8));
}

// The fixed-pitch pane gives each byte of the ANSI text a cell, in double-byte code pages too.
std::size_t AnsiCells(const std::string &utf8) {
    return Utf8ToAnsi(utf8).size();
}

void Write(EngineLineCallback pane, const std::string &line) {
    if (pane != nullptr) {
        pane(line.c_str());
    }
}

bool MakeHandover() {
    if (!g_handReady) {
        g_hand.linesReady = CreateEventA(nullptr, FALSE, FALSE, nullptr);
        g_hand.room = CreateEventA(nullptr, TRUE, TRUE, nullptr);
        if (g_hand.linesReady == nullptr || g_hand.room == nullptr) {
            return false;
        }
        InitializeCriticalSection(&g_hand.lock);
        g_handReady = true;
    }
    return true;
}

// On the engine's thread: a line into the queue; waits while the console is far behind.
void Queue(kovsql::Pane pane, const std::string &line) {
    EnterCriticalSection(&g_hand.lock);
    kovsql::AddLine(g_hand.batch, pane, line, static_cast<long long>(GetTickCount64()));
    const bool signal = !g_hand.batch.ready.empty() && !g_hand.signalled;
    if (signal) {
        g_hand.signalled = true;
    }
    const bool full = g_hand.batch.readyBytes >= kQueueBytes;
    if (full) {
        ResetEvent(g_hand.room);
    }
    LeaveCriticalSection(&g_hand.lock);
    if (signal) {
        SetEvent(g_hand.linesReady);
    }
    if (full) {
        WaitForSingleObject(g_hand.room, INFINITE);
    }
}

void WriteLine(EngineLineCallback pane, kovsql::Pane which, const std::string &line) {
    if (g_running != 0) {
        Queue(which, line);
    } else {
        Write(pane, line);
    }
}

// On the console's thread: makes the calls that wait (and the pending lines when they are due or
// when all is to go).
void Deliver(bool all) {
    EnterCriticalSection(&g_hand.lock);
    if (all || kovsql::PendingDue(g_hand.batch, static_cast<long long>(GetTickCount64()),
                                  static_cast<long long>(kPendingMs))) {
        kovsql::FlushPending(g_hand.batch);
    }
    std::deque<kovsql::PaneCall> calls = kovsql::TakeReady(g_hand.batch);
    g_hand.signalled = false;
    SetEvent(g_hand.room);
    LeaveCriticalSection(&g_hand.lock);
    for (const kovsql::PaneCall &c : calls) {
        Write(c.pane == kovsql::Pane::Output ? g_out : g_side, c.text);
    }
}

// The full path of a file named in the ANSI code page, as UTF-8 for SQLite and as the console shows it.
void FullPath(const std::string &name, std::string &utf8, std::string &shown) {
    utf8 = kovsql::kWindowsFiles.fullPath(AnsiToUtf8(name));
    shown = Utf8ToAnsi(utf8);
}

// A connection string in the tail: the database server through ODBC. What the engine writes of the
// string never shows its secrets.
bool InitOdbc(HWND hMainWnd, const std::string &connection) {
    const std::string shown = kovsql::odbc::MaskSecrets(connection);
    std::vector<std::string> why;
    if (!kovsql::odbc::Connect(g_session, AnsiToUtf8(connection), hMainWnd, why)) {
        std::string text = "Cannot connect with " + shown + ":";
        Write(g_out, text);
        for (const std::string &line : why) {
            const std::string ansi = Utf8ToAnsi(line);
            Write(g_out, ansi);
            text += "\n" + ansi;
        }
        MessageBoxA(hMainWnd, text.c_str(), "KovAPI", MB_OK | MB_ICONERROR);
        return false;
    }
    g_session.shownName = shown;
    kovsql::WriteStartLines(g_session);
    return true;
}

bool Init(HWND hMainWnd, const char *cmdLineTail) {
    std::string connection;
    if (kovsql::odbc::ConnectionStringFromTail(cmdLineTail, connection)) {
        return InitOdbc(hMainWnd, connection);
    }
    const std::string name = kovsql::DatabaseNameFromTail(cmdLineTail);
    std::string utf8 = name;
    std::string shown = name;
    std::string carriedOver;
    if (name != kovsql::kMemoryDatabaseName &&
        !kovsql::DefaultDatabasePath(cmdLineTail, utf8, shown, carriedOver)) {
        FullPath(name, utf8, shown);
    }
    if (!carriedOver.empty()) {
        Write(g_out, carriedOver);
    }
    // A device is refused by the name as typed, before the full path can make it a device path.
    std::string why = Utf8ToAnsi(kovsql::RefuseDevice(AnsiToUtf8(name)));
    if (!why.empty() || !kovsql::OpenDatabase(g_session, utf8, shown, why)) {
        const std::string text = "Cannot open the database " + shown + ": " + why +
                                 ". The file was not changed." + kovsql::RecoverHint(g_session, shown);
        Write(g_out, text);
        MessageBoxA(hMainWnd, text.c_str(), "KovAPI", MB_OK | MB_ICONERROR);
        return false;
    }
    kovsql::WriteStartLines(g_session);
    return true;
}

// What one command needs on the engine's thread.
struct Job {
    std::string command;
    int result = 0;
};

int RunJob(const Job &job) {
    try {
        return kovsql::RunCommand(g_session, job.command) ? 1 : 0;
    } catch (const std::bad_alloc &) {
        kovsql::Out(g_session, "Not enough memory: the command was not finished.");
        return 0;
    }
}

DWORD WINAPI EngineThread(LPVOID arg) {
    auto *job = static_cast<Job *>(arg);
    job->result = RunJob(*job);
    return 0;
}

// The Stop window's request, on the console's thread.
void RequestStop() {
    g_progress.stop = true;
    if (g_session.backend != nullptr && g_session.backend->interrupt != nullptr) {
        g_session.backend->interrupt(g_session);
    }
}

StopView CurrentView(ULONGLONG startTick) {
    StopView view;
    EnterCriticalSection(&g_hand.lock);
    view.statement = g_hand.statement;
    const bool writes = g_hand.writes;
    const int unsaved = g_hand.unsaved;
    LeaveCriticalSection(&g_hand.lock);
    view.progress = kovsql::StopProgressText(static_cast<double>(GetTickCount64() - startTick) / 1000.0,
                                             g_progress.rows.load());
    view.cost = g_progress.stop ? "Stopping..." : kovsql::StopCostText(writes, unsaved);
    return view;
}

// Whether a message is keyboard or mouse input.
bool IsInput(UINT message) {
    return (message >= WM_KEYFIRST && message <= WM_KEYLAST) ||
           (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST);
}

// Runs the thread's messages that wait. Input for the console's own windows is dropped (its main
// window is disabled while the engine works; Esc there asks the Stop window to stop); the Stop
// window takes its own. A quit message is kept for the console's loop.
void PumpMessages(HWND hStop, bool &quit, int &quitCode) {
    MSG msg;
    for (int i = 0; i < 1000 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
        if (msg.message == WM_QUIT) {
            quit = true;
            quitCode = static_cast<int>(msg.wParam);
            continue;
        }
        if (hStop != nullptr && StopWindowMessage(hStop, &msg)) {
            continue;
        }
        if (IsInput(msg.message) && !IsStopWindow(hStop, msg.hwnd)) {
            if (hStop != nullptr && msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) {
                RequestStop();
            }
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// Runs the command on the engine's thread while this thread hands its lines to the console and runs
// the thread's messages, with the Stop window after a while.
int ExecOnEngineThread(HWND hMainWnd, Job &job) {
    g_progress.rows = 0;
    g_progress.stop = false;
    g_hand.statement.clear();
    g_hand.writes = false;
    g_hand.unsaved = g_session.unsavedStatements;
    InterlockedExchange(&g_running, 1);
    HANDLE thread = CreateThread(nullptr, kEngineStackBytes, EngineThread, &job,
                                 STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (thread == nullptr) {
        InterlockedExchange(&g_running, 0);
        return RunJob(job);
    }
    const ULONGLONG start = GetTickCount64();
    ULONGLONG shown = 0;
    HWND hStop = nullptr;
    bool stopWindowTried = false;
    bool quit = false;
    int quitCode = 0;
    HANDLE handles[2] = {thread, g_hand.linesReady};
    for (bool done = false; !done;) {
        const DWORD woke = MsgWaitForMultipleObjects(2, handles, FALSE, kWakeMs, QS_ALLINPUT);
        done = woke == WAIT_OBJECT_0 || woke == WAIT_FAILED;
        if (woke == WAIT_FAILED) {
            WaitForSingleObject(thread, INFINITE);
        }
        Deliver(done);
        if (done) {
            break;
        }
        PumpMessages(hStop, quit, quitCode);
        const ULONGLONG now = GetTickCount64();
        if (!stopWindowTried &&
            now - start >= static_cast<ULONGLONG>(kovsql::kStopWindowAfterSeconds * 1000)) {
            stopWindowTried = true; // once: an owner that is gone gives no window
            hStop = ShowStopWindow(hMainWnd, CurrentView(start), RequestStop);
            shown = now;
        } else if (hStop != nullptr && now - shown >= kStopUpdateMs) {
            UpdateStopWindow(hStop, CurrentView(start));
            shown = now;
        }
    }
    CloseHandle(thread);
    InterlockedExchange(&g_running, 0);
    CloseStopWindow(hStop);
    if (quit) {
        PostQuitMessage(quitCode);
    }
    return job.result;
}

// On the engine's thread as each statement begins: what the Stop window shows.
void StatementStarts(const std::string &utf8, bool writes, int unsaved) {
    const std::string shown = g_session.codec.fromUtf8(
        kovsql::CutToCells(kovsql::OneLine(utf8), kovsql::kStopStatementCells, g_session.codec));
    EnterCriticalSection(&g_hand.lock);
    g_hand.statement = shown;
    g_hand.writes = writes;
    g_hand.unsaved = unsaved;
    LeaveCriticalSection(&g_hand.lock);
}

} // namespace

int __stdcall KovDBMS_VersionNumber(void) {
    return kovsql::kVersionNumber;
}

int __stdcall KovDBMS_Init(HWND hMainWnd, EngineLineCallback outputCallback, EngineLineCallback sideCallback,
                           const char *cmdLineTail) {
    kovsql::CloseDatabase(g_session);
    g_out = outputCallback;
    g_side = sideCallback;
    g_session.codec = kovsql::Codec{AnsiToUtf8, Utf8ToAnsi, AnsiCells};
    g_session.out = [](const std::string &line) { WriteLine(g_out, kovsql::Pane::Output, line); };
    g_session.side = [](const std::string &line) { WriteLine(g_side, kovsql::Pane::Side, line); };
    g_session.progress = &g_progress;
    g_session.statementStarts = StatementStarts;
    g_session.rowLimit = kovsql::kDefaultRowLimit;
    g_session.files = &kovsql::kWindowsFiles;
    g_session.closeAsking = [hMainWnd](kovsql::Session &s) { return kovsql::CloseAskingFirst(hMainWnd, s); };
    kovsql::g_isDeviceFile = kovsql::IsDeviceFile;
    try {
        return Init(hMainWnd, cmdLineTail) ? 1 : 0;
    } catch (const std::bad_alloc &) {
        kovsql::CloseDatabase(g_session);
        Write(g_out, "Cannot open the database: not enough memory.");
        return 0;
    }
}

int __stdcall KovDBMS_Exec(HWND hMainWnd, const char *command) {
    if (g_session.backend == nullptr) {
        Write(g_out, "No database is open.");
        return 0;
    }
    try {
        Job job;
        job.command = command != nullptr ? command : "";
        if (!MakeHandover()) {
            return RunJob(job);
        }
        return ExecOnEngineThread(hMainWnd, job);
    } catch (const std::bad_alloc &) {
        Write(g_out, "Not enough memory: the command was not finished.");
        return 0;
    }
}

int __stdcall KovDBMS_Stop(HWND hMainWnd) {
    int ok = 0;
    try {
        ok = kovsql::CloseAskingFirst(hMainWnd, g_session) ? 1 : 0;
    } catch (const std::bad_alloc &) {
        ok = 0;
    }
    g_out = nullptr;
    g_side = nullptr;
    return ok;
}
