// A command on a thread of the engine's own, with a stack deep enough for SQLite's own depth limits;
// the console's thread waits for it while it hands the lines over in slices of bounded time and runs
// the thread's messages between them, so the panes are painted and the window answers, and the Stop
// window comes up after a while.
#include "core/command.h"
#include "core/dot_commands.h"
#include "core/sql_text.h"
#include "core/stop_text.h"
#include "face/face.h"
#include "face/handover.h"
#include "face/stop_window.h"

#include <algorithm>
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
// The time (ms) the console's thread spends handing lines to the panes before it runs its messages
// again: 50 ms, or twice as long as the pane's last repaint took, up to 250 ms or one and a half
// repaints when that is longer. Wine's edit control takes longer for every call, and for every
// repaint, the more lines it holds (measured: a repaint of about 50 ms at 8 MiB of text, 0.3 to 0.5 s
// at 30 MiB); slices in step with its repaint keep the share of that cost in each call small, and
// hold the window little longer than a repaint must anyway.
constexpr DWORD kSliceMs = 50;
constexpr DWORD kSliceRepaints = 2;
constexpr DWORD kSliceMostMs = 250;
// While lines wait, the panes are repainted this often (ms), or once eight times as long as the last
// repaint took has gone by, when that is longer: a pane that spent its time painting would take its
// lines no faster.
constexpr ULONGLONG kRepaintMs = 250;
constexpr ULONGLONG kRepaintShare = 8;
// The Stop window's texts are renewed this often (ms).
constexpr ULONGLONG kStopUpdateMs = 250;

// The time of a slice, after a repaint of the pane that took paintMs.
DWORD SliceMs(DWORD paintMs) {
    return std::clamp(kSliceRepaints * paintMs, kSliceMs, std::max(kSliceMostMs, paintMs * 3 / 2));
}

// The Stop window while a command runs.
HWND g_hStop = nullptr;

// What one command needs on the engine's thread.
struct Job {
    std::string command;
    int result = 0;
};

DWORD WINAPI EngineThread(LPVOID arg) {
    auto *job = static_cast<Job *>(arg);
    job->result = ExecHere(job->command);
    CommandEnded();
    return 0;
}

void InterruptRunning() {
    InterruptStatement(g_session);
}

// The Stop window's request (its button, Esc in it or in the console), on the console's thread: a
// stop that would discard unsaved changes is asked first, No being the default.
void RequestStop() {
    static bool asking = false;
    RunningStatement running;
    if (asking || StopRunning(false, running) != StopOutcome::WouldDiscard) {
        return;
    }
    asking = true;
    const int answer = MessageBoxA(g_hStop, StopQuestionText(running.unsaved).c_str(), "KovAPI",
                                   MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2);
    asking = false;
    if (answer == IDYES) {
        StopRunning(true, running);
    }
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

// What the thread's messages did while they ran.
struct Pumped {
    bool quit = false;
    int quitCode = 0;
    DWORD paintMs = 0; // the time their repaints took, 0 when none came
};

// Runs the thread's messages that wait, their repaints only when painting is true. Input for the
// console's own windows is dropped (its main window is disabled while the engine works; Esc there
// asks the Stop window to stop); the Stop window takes its own. A quit message is kept for the
// console's loop.
void PumpMessages(bool painting, Pumped &pumped) {
    const UINT remove =
        painting ? PM_REMOVE : PM_REMOVE | PM_QS_INPUT | PM_QS_POSTMESSAGE | PM_QS_SENDMESSAGE;
    MSG msg;
    for (int i = 0; i < 1000 && PeekMessageA(&msg, nullptr, 0, 0, remove); ++i) {
        if (msg.message == WM_QUIT) {
            pumped.quit = true;
            pumped.quitCode = static_cast<int>(msg.wParam);
            continue;
        }
        if (g_hStop != nullptr && StopWindowMessage(g_hStop, &msg)) {
            continue;
        }
        if (IsInput(msg.message) && !IsStopWindow(g_hStop, msg.hwnd)) {
            if (g_hStop != nullptr && (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) &&
                msg.wParam == VK_ESCAPE) {
                RequestStop();
            }
            continue;
        }
        TranslateMessage(&msg);
        const ULONGLONG before = msg.message == WM_PAINT ? GetTickCount64() : 0;
        DispatchMessageA(&msg);
        if (msg.message == WM_PAINT) {
            pumped.paintMs += static_cast<DWORD>(std::max<ULONGLONG>(GetTickCount64() - before, 1));
        }
    }
}

// On the engine's thread as each statement begins: what the Stop window shows.
void StatementStarts(const std::string &utf8, bool writes, int unsaved) {
    const Codec &codec = g_session.panes.codec;
    RunningStatement running;
    running.statement = ConsoleText(CutToCells(OneLine(utf8), kStopStatementCells, codec), codec);
    running.writes = writes;
    running.unsaved = unsaved;
    SetRunningStatement(running);
}

// The Stop window, once the command has run long enough, and its texts renewed now and then.
struct StopWindowTimes {
    ULONGLONG start = 0;
    ULONGLONG shown = 0;
    bool tried = false;
};

void ShowOrRenewStopWindow(HWND hMainWnd, StopWindowTimes &t) {
    const ULONGLONG now = GetTickCount64();
    if (!t.tried && now - t.start >= static_cast<ULONGLONG>(kStopWindowAfterSeconds * 1000)) {
        t.tried = true; // once: an owner that is gone gives no window
        g_hStop = ShowStopWindow(hMainWnd, CurrentView(t.start), RequestStop);
        t.shown = now;
    } else if (g_hStop != nullptr && now - t.shown >= kStopUpdateMs) {
        UpdateStopWindow(g_hStop, CurrentView(t.start));
        t.shown = now;
    }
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
    Job job;
    job.command = command;
    BeginQueued(&g_progress, InterruptRunning, idle);
    HANDLE thread = CreateThread(nullptr, kEngineStackBytes, EngineThread, &job,
                                 STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (thread == nullptr) {
        EndQueued();
        return ExecHere(command);
    }
    StopWindowTimes stopTimes;
    stopTimes.start = GetTickCount64();
    ULONGLONG paintedAt = stopTimes.start;
    DWORD paintMs = 0;
    Pumped pumped;
    HANDLE handles[2] = {thread, LinesReady()};
    bool done = false;
    for (bool waiting = false;;) {
        const ULONGLONG sincePaint = GetTickCount64() - paintedAt;
        const bool painting =
            !waiting || sincePaint >= std::max<ULONGLONG>(kRepaintMs, kRepaintShare * paintMs);
        const DWORD woke = MsgWaitForMultipleObjects(2, handles, FALSE, waiting ? 0 : kWakeMs,
                                                     painting ? QS_ALLINPUT : QS_ALLINPUT & ~QS_PAINT);
        if (woke == WAIT_FAILED) {
            WaitForSingleObject(thread, INFINITE);
        }
        done = done || woke == WAIT_OBJECT_0 || woke == WAIT_FAILED;
        waiting = Deliver(done, SliceMs(paintMs));
        if (done && !waiting) {
            break;
        }
        ShowOrRenewStopWindow(hMainWnd, stopTimes);
        pumped.paintMs = 0;
        PumpMessages(painting, pumped);
        if (pumped.paintMs > 0) {
            paintMs = pumped.paintMs;
            paintedAt = GetTickCount64();
        }
        if (g_hStop != nullptr) {
            RedrawWindow(g_hStop, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
        }
    }
    CloseHandle(thread);
    EndQueued();
    CloseStopWindow(g_hStop);
    g_hStop = nullptr;
    if (pumped.quit) {
        PostQuitMessage(pumped.quitCode);
    }
    return job.result;
}

} // namespace kovsql
