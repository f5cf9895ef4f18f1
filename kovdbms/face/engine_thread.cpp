// A command on a thread of the engine's own, with a stack deep enough for SQLite's own depth limits;
// the console's thread waits for it while it runs the thread's messages, so the panes are painted and
// the window answers, and the Stop window comes up after a while.
#include "core/command.h"
#include "core/dot_commands.h"
#include "core/sql_text.h"
#include "core/stop_text.h"
#include "face/face.h"
#include "face/handover.h"
#include "face/stop_window.h"

#include <new>

namespace kovsql {

namespace {

// The engine thread's stack (address space reserved). Measured with the stack painted beforehand:
// a chain of 2,000 triggers, 3,000 tables chained by ON DELETE CASCADE and 5,000 nested views each
// reach SQLite's own limit (trigger depth 1000, expression depth 1000) after about 2.4 MB of stack,
// more than the console's 2 MB; 64 MB leaves a wide margin for statements near those limits, and
// is small beside the 2 GB of a 32-bit process. SQLite's default limits stay.
constexpr SIZE_T kEngineStackBytes = 64u * 1024 * 1024;
// The console's thread looks at the queue at least this often (ms) while a command runs.
constexpr DWORD kWakeMs = 25;
// The Stop window's texts are renewed this often (ms).
constexpr ULONGLONG kStopUpdateMs = 250;

// What one command needs on the engine's thread.
struct Job {
    std::string command;
    int result = 0;
};

DWORD WINAPI EngineThread(LPVOID arg) {
    auto *job = static_cast<Job *>(arg);
    job->result = ExecHere(job->command);
    return 0;
}

// The Stop window's request, on the console's thread.
void RequestStop() {
    g_progress.stop = true;
    InterruptStatement(g_session);
}

StopView CurrentView(ULONGLONG startTick) {
    const RunningStatement running = GetRunningStatement();
    StopView view;
    view.statement = running.statement;
    view.progress =
        StopProgressText(static_cast<double>(GetTickCount64() - startTick) / 1000.0, g_progress.rows.load());
    view.cost = g_progress.stop ? "Stopping..." : StopCostText(running.writes, running.unsaved);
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

// On the engine's thread as each statement begins: what the Stop window shows.
void StatementStarts(const std::string &utf8, bool writes, int unsaved) {
    const Codec &codec = g_session.panes.codec;
    RunningStatement running;
    running.statement = codec.fromUtf8(CutToCells(OneLine(utf8), kStopStatementCells, codec));
    running.writes = writes;
    running.unsaved = unsaved;
    SetRunningStatement(running);
}

} // namespace

int ExecHere(const std::string &command) {
    try {
        return ExecCommand(g_session, command) ? 1 : 0;
    } catch (const std::bad_alloc &) {
        Out(g_session, "Not enough memory: the command was not finished.");
        return 0;
    }
}

int ExecOnEngineThread(HWND hMainWnd, const std::string &command) {
    g_progress.rows = 0;
    g_progress.stop = false;
    g_session.command.starts = StatementStarts;
    RunningStatement idle;
    idle.unsaved = g_session.tx.unsaved;
    SetRunningStatement(idle);
    Job job;
    job.command = command;
    SetQueued(true);
    HANDLE thread = CreateThread(nullptr, kEngineStackBytes, EngineThread, &job,
                                 STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (thread == nullptr) {
        SetQueued(false);
        return ExecHere(command);
    }
    const ULONGLONG start = GetTickCount64();
    ULONGLONG shown = 0;
    HWND hStop = nullptr;
    bool stopWindowTried = false;
    bool quit = false;
    int quitCode = 0;
    HANDLE handles[2] = {thread, LinesReady()};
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
        if (!stopWindowTried && now - start >= static_cast<ULONGLONG>(kStopWindowAfterSeconds * 1000)) {
            stopWindowTried = true; // once: an owner that is gone gives no window
            hStop = ShowStopWindow(hMainWnd, CurrentView(start), RequestStop);
            shown = now;
        } else if (hStop != nullptr && now - shown >= kStopUpdateMs) {
            UpdateStopWindow(hStop, CurrentView(start));
            shown = now;
        }
    }
    CloseHandle(thread);
    SetQueued(false);
    CloseStopWindow(hStop);
    if (quit) {
        PostQuitMessage(quitCode);
    }
    return job.result;
}

} // namespace kovsql
