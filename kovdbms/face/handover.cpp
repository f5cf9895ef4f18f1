// Lines queued on the engine's thread, handed to the console's callbacks on the console's thread in
// slices of bounded time, and the stop of the running statement.
#include "face/handover.h"

#include "core/stop_text.h"

#include <algorithm>
#include <deque>

EngineLineCallback g_out = nullptr;
EngineLineCallback g_side = nullptr;

namespace {

// Output lines wait at most this long (ms) for more to join them in one call.
constexpr ULONGLONG kPendingMs = 50;
// The engine's thread waits when this many bytes of calls wait for the console.
constexpr std::size_t kQueueBytes = 4 * kovsql::kBatchBytes;
// The least bytes of an output call that the time per call can make it (one line may be longer), and
// the first call's, before the time a call takes is known.
constexpr std::size_t kLeastCallBytes = 16 * 1024;
constexpr std::size_t kFirstCallBytes = 64 * 1024;

// What a stop asked for has become.
enum class StopState {
    None,      // none was asked, or it was withdrawn
    Free,      // asked for a statement whose stop costs nothing
    Confirmed, // asked, and confirmed when it discards unsaved changes
};

struct Handover {
    CRITICAL_SECTION lock;
    kovsql::LineBatch batch;
    bool signalled = false;
    HANDLE linesReady = nullptr; // auto-reset: calls wait for the console
    HANDLE room = nullptr;       // manual-reset: the queue has room again
    RunningStatement running;
    kovsql::Progress *progress = nullptr;
    void (*interrupt)() = nullptr;
    bool commandRuns = false;
    StopState stop = StopState::None;
    // The bytes of the next output call: fitted to the time a call takes the pane, which grows with
    // the text the pane holds (kept from one command to the next, as the pane's text is).
    std::size_t callBytes = kFirstCallBytes;
};
Handover g_hand;
bool g_handReady = false;
// Set while a command runs on the engine's thread: its lines are queued.
volatile LONG g_queued = 0;

// On the engine's thread: a line into the queue; waits while the console is far behind, unless the
// command is being stopped.
void Queue(kovsql::Pane pane, const std::string &line) {
    EnterCriticalSection(&g_hand.lock);
    kovsql::AddLine(g_hand.batch, pane, line, static_cast<long long>(GetTickCount64()));
    const bool signal = !g_hand.batch.ready.empty() && !g_hand.signalled;
    if (signal) {
        g_hand.signalled = true;
    }
    const bool full = g_hand.batch.readyBytes >= kQueueBytes && g_hand.stop == StopState::None;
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

double Milliseconds(const LARGE_INTEGER &from, const LARGE_INTEGER &to) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(to.QuadPart - from.QuadPart) * 1000.0 /
           static_cast<double>(frequency.QuadPart);
}

// After an output call of that many bytes took ms: the next call's size, so that one takes about the
// budget (within half and twice the last size, between the least and the batch's bound).
void FitCallBytes(std::size_t bytes, double ms, DWORD budgetMs) {
    std::size_t &size = g_hand.callBytes;
    if (bytes < size / 2 && ms <= budgetMs) {
        return; // a short call tells nothing about a full one
    }
    const double fitted = static_cast<double>(bytes) * budgetMs / std::max(ms, 0.1);
    const double least = std::max<double>(kLeastCallBytes, static_cast<double>(size) / 2);
    const double most = std::min<double>(kovsql::kBatchBytes, static_cast<double>(size) * 2);
    size = static_cast<std::size_t>(std::clamp(fitted, least, most));
}

} // namespace

bool MakeHandover() {
    if (g_handReady) {
        return true;
    }
    HANDLE ready = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    HANDLE room = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    if (ready == nullptr || room == nullptr) {
        if (ready != nullptr) {
            CloseHandle(ready);
        }
        if (room != nullptr) {
            CloseHandle(room);
        }
        return false;
    }
    g_hand.linesReady = ready;
    g_hand.room = room;
    InitializeCriticalSection(&g_hand.lock);
    g_handReady = true;
    return true;
}

HANDLE LinesReady() {
    return g_hand.linesReady;
}

void BeginQueued(kovsql::Progress *progress, void (*interrupt)(), const RunningStatement &idle) {
    EnterCriticalSection(&g_hand.lock);
    g_hand.progress = progress;
    g_hand.interrupt = interrupt;
    g_hand.running = idle;
    g_hand.commandRuns = true;
    g_hand.stop = StopState::None;
    SetEvent(g_hand.room);
    LeaveCriticalSection(&g_hand.lock);
    InterlockedExchange(&g_queued, 1);
}

void CommandEnded() {
    EnterCriticalSection(&g_hand.lock);
    g_hand.commandRuns = false;
    LeaveCriticalSection(&g_hand.lock);
}

void EndQueued() {
    InterlockedExchange(&g_queued, 0);
    EnterCriticalSection(&g_hand.lock);
    g_hand.commandRuns = false;
    g_hand.progress = nullptr;
    g_hand.interrupt = nullptr;
    LeaveCriticalSection(&g_hand.lock);
}

void WriteNow(EngineLineCallback pane, const std::string &line) {
    if (pane != nullptr) {
        pane(line.c_str());
    }
}

void WriteLine(kovsql::Pane pane, const std::string &line) {
    if (g_queued != 0) {
        Queue(pane, line);
    } else {
        WriteNow(pane == kovsql::Pane::Output ? g_out : g_side, line);
    }
}

bool Deliver(bool all, DWORD budgetMs) {
    LARGE_INTEGER start;
    QueryPerformanceCounter(&start);
    for (;;) {
        EnterCriticalSection(&g_hand.lock);
        if (all || kovsql::PendingDue(g_hand.batch, static_cast<long long>(GetTickCount64()),
                                      static_cast<long long>(kPendingMs))) {
            kovsql::FlushPending(g_hand.batch);
        }
        std::deque<kovsql::PaneCall> calls = kovsql::TakeReady(g_hand.batch, g_hand.callBytes);
        g_hand.signalled = false;
        if (g_hand.batch.readyBytes < kQueueBytes) {
            SetEvent(g_hand.room);
        }
        LeaveCriticalSection(&g_hand.lock);
        if (calls.empty()) {
            return false;
        }
        LARGE_INTEGER now = start;
        for (const kovsql::PaneCall &c : calls) {
            LARGE_INTEGER before;
            QueryPerformanceCounter(&before);
            WriteNow(c.pane == kovsql::Pane::Output ? g_out : g_side, c.text);
            QueryPerformanceCounter(&now);
            if (c.pane == kovsql::Pane::Output) {
                FitCallBytes(c.text.size(), Milliseconds(before, now), budgetMs);
            }
        }
        if (Milliseconds(start, now) >= budgetMs) {
            break;
        }
    }
    EnterCriticalSection(&g_hand.lock);
    const bool waiting = !g_hand.batch.ready.empty() || (all && g_hand.batch.hasPending);
    LeaveCriticalSection(&g_hand.lock);
    return waiting;
}

void SetRunningStatement(const RunningStatement &running) {
    if (!g_handReady) {
        return;
    }
    EnterCriticalSection(&g_hand.lock);
    g_hand.running = running;
    if (g_hand.stop == StopState::Free && kovsql::StopDiscards(running.writes, running.unsaved) &&
        g_hand.progress != nullptr) {
        // The statement it was asked for ended before the stop reached it; this one it would cost the
        // unsaved changes, which nobody agreed to.
        g_hand.stop = StopState::None;
        g_hand.progress->stop = false;
    }
    LeaveCriticalSection(&g_hand.lock);
}

RunningStatement GetRunningStatement() {
    if (!g_handReady) {
        return RunningStatement();
    }
    EnterCriticalSection(&g_hand.lock);
    RunningStatement running = g_hand.running;
    LeaveCriticalSection(&g_hand.lock);
    return running;
}

StopOutcome StopRunning(bool confirmed, RunningStatement &running) {
    if (!g_handReady) {
        return StopOutcome::NothingRuns;
    }
    EnterCriticalSection(&g_hand.lock);
    StopOutcome outcome = StopOutcome::Stopped;
    const bool linesWait = !g_hand.batch.ready.empty() || g_hand.batch.hasPending;
    if (g_hand.progress == nullptr || (!g_hand.commandRuns && !linesWait)) {
        outcome = StopOutcome::NothingRuns;
    } else if (g_hand.commandRuns && !confirmed &&
               kovsql::StopDiscards(g_hand.running.writes, g_hand.running.unsaved)) {
        running = g_hand.running;
        outcome = StopOutcome::WouldDiscard;
    } else {
        // Once the command has ended, only its lines on their way are left to stop.
        if (g_hand.commandRuns) {
            g_hand.stop = confirmed ? StopState::Confirmed : StopState::Free;
            g_hand.progress->stop = true;
            if (g_hand.interrupt != nullptr) {
                g_hand.interrupt();
            }
        }
        const long long dropped = kovsql::DropOutput(g_hand.batch);
        if (dropped > 0) {
            kovsql::AddLine(g_hand.batch, kovsql::Pane::Output, kovsql::StopDroppedText(dropped),
                            static_cast<long long>(GetTickCount64()));
            kovsql::FlushPending(g_hand.batch);
        }
        SetEvent(g_hand.room);
    }
    LeaveCriticalSection(&g_hand.lock);
    return outcome;
}
