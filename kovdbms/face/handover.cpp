// Lines queued on the engine's thread, handed to the console's callbacks on the console's thread.
#include "face/handover.h"

#include <deque>

EngineLineCallback g_out = nullptr;
EngineLineCallback g_side = nullptr;

namespace {

// Output lines wait at most this long (ms) for more to join them in one call.
constexpr ULONGLONG kPendingMs = 50;
// The engine's thread waits when this many bytes of calls wait for the console.
constexpr std::size_t kQueueBytes = 4 * kovsql::kBatchBytes;

struct Handover {
    CRITICAL_SECTION lock;
    kovsql::LineBatch batch;
    bool signalled = false;
    HANDLE linesReady = nullptr; // auto-reset: calls wait for the console
    HANDLE room = nullptr;       // manual-reset: the queue has room again
    RunningStatement running;
};
Handover g_hand;
bool g_handReady = false;
// Set while a command runs on the engine's thread: its lines are queued.
volatile LONG g_queued = 0;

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

void SetQueued(bool queued) {
    InterlockedExchange(&g_queued, queued ? 1 : 0);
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
        WriteNow(c.pane == kovsql::Pane::Output ? g_out : g_side, c.text);
    }
}

void SetRunningStatement(const RunningStatement &running) {
    if (!g_handReady) {
        return;
    }
    EnterCriticalSection(&g_hand.lock);
    g_hand.running = running;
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
