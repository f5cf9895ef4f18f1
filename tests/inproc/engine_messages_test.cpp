// An engine that runs the thread's messages during a call (a box or a window of its own), and the
// end of the Windows session: requests that arrive during an engine call never reach the engine
// inside that call; a close is carried out once, after the call has returned.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/main_window.h"
#include "app/resource.h"
#include "tests/inproc/harness.h"

namespace {

// What another program (or the task list) may send the main window while the engine runs.
enum Request { POST_CLOSE, SEND_CLOSE, POST_RUN, SEND_RUN, SEND_EXIT, END_SESSION };

// Selects the engine call to interrupt and what arrives during it. The default kind of -1 matches
// none of the kinds 0 to 3 that index the names in Journal(), so a test that leaves this object
// alone gets no interruption.
struct DuringCall {
    int kind = -1;
    const char *text = nullptr; // an Exec's command; null: any
    std::vector<Request> requests;
};

// Written by the hook while the engine call is still on the stack and read by the test once that
// call has returned. Comparing the two counts shows whether a request got through to the engine in
// between.
struct SeenDuringCall {
    bool fired = false;
    int callsBefore = 0;
    int callsAfter = 0;
    bool windowAlive = false;
    std::string input;
};

// These are globals because a hook is a plain function that receives just the engine call's
// arguments. A test sets both before the call that is to be interrupted.
DuringCall g_during;
SeenDuringCall g_seen;

// The SEND cases run the window procedure at once, inside the hook, since sender and window share
// a thread. The POST cases do nothing until RunThreadMessages dispatches them. For WM_COMMAND, a
// high word of 1 marks an accelerator and 0 a menu choice, so both ways into Run are covered.
void Deliver(Request r) {
    switch (r) {
    case POST_CLOSE:
        PostMessageA(hMainWnd, WM_CLOSE, 0, 0);
        break;
    case SEND_CLOSE:
        SendMessageA(hMainWnd, WM_CLOSE, 0, 0);
        break;
    case POST_RUN:
        PostMessageA(hMainWnd, WM_COMMAND, MAKEWPARAM(IDM_RUN, 0), 0);
        break;
    case SEND_RUN:
        SendMessageA(hMainWnd, WM_COMMAND, MAKEWPARAM(IDM_RUN, 1), 0);
        break;
    case SEND_EXIT:
        SendMessageA(hMainWnd, WM_COMMAND, MAKEWPARAM(IDM_EXIT, 0), 0);
        break;
    case END_SESSION:
        SendMessageA(hMainWnd, WM_ENDSESSION, TRUE, 0);
        break;
    }
}

// Dispatches what is queued, as an engine's own message loop does; a quit message is left queued.
void RunThreadMessages() {
    MSG msg;
    for (int i = 0; i < 10000 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
        // PeekMessageA has taken the quit message off the queue, so it is posted again for
        // TakeQuitCode to find. The return has to follow: the next turn would fetch the same quit
        // message again, and so on until the bound is reached.
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            return;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// Stands in for an engine that pumps messages. It acts on the first call that matches g_during and
// ignores later ones, so one scripted console can run several engine calls with a single
// interruption.
void __stdcall RunMessagesDuringCall(int kind, const char *text, EngineLineCallback, EngineLineCallback) {
    if (g_seen.fired || kind != g_during.kind) {
        return;
    }
    // A wanted text also rules out calls that carry no text. With "SAVE" wanted, an Exec of
    // "select" passes by untouched.
    if (g_during.text && (!text || std::strcmp(text, g_during.text) != 0)) {
        return;
    }
    // Set before anything is delivered. If a request did reach the engine, the hook would be
    // entered again, and this flag turns that inner call away instead of delivering the requests a
    // second time.
    g_seen.fired = true;
    g_seen.callsBefore = Scripted_CallCount();
    for (Request r : g_during.requests) {
        Deliver(r);
    }
    // The sent requests have been handled by now. The posted ones are dispatched here, still
    // inside the engine call, and both counts enclose the two groups.
    RunThreadMessages();
    g_seen.callsAfter = Scripted_CallCount();
    g_seen.windowAlive = IsWindow(hMainWnd) != FALSE;
    g_seen.input = WindowText(hInpWnd);
}

// The engine's journal as "Init", "Exec TEXT", "Stop", ...
std::vector<std::string> Journal() {
    static const char *const names[] = {"Version", "Init", "Exec", "Stop"};
    std::vector<std::string> calls;
    for (int i = 0; i < Scripted_CallCount(); ++i) {
        const ScriptedCall *c = Scripted_Call(i);
        calls.push_back(std::string(names[c->kind]) +
                        (c->kind == SCRIPTED_EXEC ? " " + std::string(c->text) : ""));
    }
    return calls;
}

class EngineMessages : public ConsoleTest {
  protected:
    // The two globals outlive a test, so a fired flag left over from an earlier one would keep the
    // hook silent. Tests that loop over cases reset g_seen themselves for the same reason.
    void SetUp() override {
        ConsoleTest::SetUp();
        g_during = DuringCall{};
        g_seen = SeenDuringCall{};
    }
};

// The order of arrival differs from the order listed: SEND_CLOSE, SEND_RUN, SEND_EXIT and
// END_SESSION take effect first, then the queued close, Run and close. Five of the seven ask for a
// close, yet the journals expect a single Stop.
const std::vector<Request> kEveryRequest = {POST_CLOSE, POST_RUN,    SEND_CLOSE, SEND_RUN,
                                            SEND_EXIT,  END_SESSION, POST_CLOSE};
const std::vector<Request> kCloses = {POST_CLOSE, SEND_CLOSE, SEND_EXIT, END_SESSION, POST_CLOSE};
const std::vector<Request> kRuns = {POST_RUN, SEND_RUN, POST_RUN};

// Interrupts the Exec of "select" and looks at three moments: inside the call, right after it
// returned, and after the message loop has run. A close is put off to the third moment, while a
// Run is dropped. In the first case seven requests leave just "Exec SAVE" and "Stop" behind.
TEST_F(EngineMessages, RequestsDuringACommandWaitForItsEnd) {
    const struct {
        const char *name;
        std::vector<Request> requests;
        int autoSave;
        std::vector<std::string> journal;
        bool closed;
    } cases[] = {
        {"every kind of request, AutoSave 1",
         kEveryRequest,
         1,
         {"Version", "Init", "Exec select", "Exec SAVE", "Stop"},
         true},
        {"close requests, AutoSave 0", kCloses, 0, {"Version", "Init", "Exec select", "Stop"}, true},
        {"the end of the session alone",
         {END_SESSION},
         1,
         {"Version", "Init", "Exec select", "Exec SAVE", "Stop"},
         true},
        {"Run requests alone", kRuns, 1, {"Version", "Init", "Exec select"}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        g_during = DuringCall{SCRIPTED_EXEC, "select", c.requests};
        g_seen = SeenDuringCall{};
        ASSERT_TRUE(Open("init 1\nexec default 1\nstop 1\n"));
        // Has to come after Open, because CreateConsole zeroes the value and the creation then
        // reads the setting from kov.ini. The hook is also set afterwards, since CreateConsole
        // installs one of its own.
        bAutoSave = c.autoSave;
        Scripted_SetHook(RunMessagesDuringCall);
        SetWindowTextA(hInpWnd, "select");
        EXPECT_EQ(SendMessageA(hMainWnd, WM_COMMAND, MAKEWPARAM(IDM_RUN, 1), 0), 0);

        ASSERT_TRUE(g_seen.fired);
        EXPECT_EQ(g_seen.callsAfter, g_seen.callsBefore) << "no engine call inside the running one";
        EXPECT_TRUE(g_seen.windowAlive);
        EXPECT_EQ(g_seen.input, "select") << "the input is the running command's until it returns";
        // The command has returned and was taken; the close waits for the message loop.
        EXPECT_TRUE(IsWindow(hMainWnd));
        // The script lets the command succeed, and a successful command empties the input window.
        // No message has been pumped since the call, so a put-off close cannot have run yet.
        EXPECT_EQ(WindowText(hInpWnd), "");
        EXPECT_EQ(Journal(), (std::vector<std::string>{"Version", "Init", "Exec select"}));

        // This call pumps the queue and so carries out the waiting close. The journal and the
        // window can be compared with the final state only after it. Without a close no quit
        // message comes and the result is -1.
        EXPECT_EQ(TakeQuitCode(), c.closed ? 0 : -1);
        EXPECT_EQ(Journal(), c.journal);
        EXPECT_EQ(IsWindow(hMainWnd) == FALSE, c.closed);
        EXPECT_TRUE(EngineBreaches().empty()) << testing::PrintToString(EngineBreaches());
        // Needed on each turn: the next Open clears the window handles, after which a console
        // still alive could no longer be reached. For a closed console this merely drains messages
        // and forgets the font handle.
        DestroyConsole();
    }
}

// Shows that a Run arriving during a command is neither kept for later nor leaves the console
// blocked. Three Run requests arrive during "first". The journal then holds "first" once, followed
// directly by "second".
TEST_F(EngineMessages, AfterADroppedRunTheNextRunIsTaken) {
    g_during = DuringCall{SCRIPTED_EXEC, "first", kRuns};
    ASSERT_TRUE(Open("init 1\nexec default 1\n"));
    Scripted_SetHook(RunMessagesDuringCall);
    SetWindowTextA(hInpWnd, "first");
    SendMessageA(hMainWnd, WM_COMMAND, MAKEWPARAM(IDM_RUN, 1), 0);
    SetWindowTextA(hInpWnd, "second");
    SendMessageA(hMainWnd, WM_COMMAND, MAKEWPARAM(IDM_RUN, 0), 0);
    EXPECT_EQ(Journal(), (std::vector<std::string>{"Version", "Init", "Exec first", "Exec second"}));
    EXPECT_EQ(g_beeps, 0) << "a dropped Run gives no sign";
    EXPECT_EQ(WindowText(hInpWnd), "");
    EXPECT_EQ(GetFocus(), hInpWnd);
}

// Interrupts the close itself, in its SAVE or its stop. A further close must not start a second
// sequence, so the journals hold at most one SAVE and exactly one Stop although each case delivers
// every request.
TEST_F(EngineMessages, RequestsDuringTheCloseChangeNothing) {
    const struct {
        const char *name;
        int kind;
        const char *text;
        int autoSave;
        std::vector<std::string> journal;
    } cases[] = {
        {"during SAVE", SCRIPTED_EXEC, "SAVE", 1, {"Version", "Init", "Exec SAVE", "Stop"}},
        {"during the stop after SAVE", SCRIPTED_STOP, nullptr, 1, {"Version", "Init", "Exec SAVE", "Stop"}},
        {"during the stop", SCRIPTED_STOP, nullptr, 0, {"Version", "Init", "Stop"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        g_during = DuringCall{c.kind, c.text, kEveryRequest};
        g_seen = SeenDuringCall{};
        ASSERT_TRUE(Open("init 1\nexec default 1\nstop 1\n"));
        bAutoSave = c.autoSave;
        Scripted_SetHook(RunMessagesDuringCall);
        // Unlike a close that arrives during a command, this one starts with no engine call
        // running. It is finished when SendMessageA returns, which is why the window is already
        // expected to be gone below.
        SendMessageA(hMainWnd, WM_CLOSE, 0, 0);
        ASSERT_TRUE(g_seen.fired);
        EXPECT_EQ(g_seen.callsAfter, g_seen.callsBefore);
        EXPECT_TRUE(g_seen.windowAlive) << "the panes live until the stop has returned";
        EXPECT_FALSE(IsWindow(hMainWnd));
        // Pumping also dispatches whatever the requests may have left in the queue. The journal is
        // compared afterwards, so a close repeated late would show up as well.
        EXPECT_EQ(TakeQuitCode(), 0);
        EXPECT_EQ(Journal(), c.journal);
        EXPECT_TRUE(EngineBreaches().empty()) << testing::PrintToString(EngineBreaches());
        DestroyConsole();
    }
}

// Interrupts Init, when CreateWindowExA has not returned yet. A close must wait until the start
// has succeeded. If the start fails, the window is refused and there is nothing to save or stop,
// so the journal stays at "Version", "Init".
TEST_F(EngineMessages, CloseDuringTheStartRunsOnceTheStartHasFinished) {
    const struct {
        const char *name;
        int initResult;
        std::vector<Request> requests;
        std::vector<std::string> journal;
    } cases[] = {
        {"start succeeds", 1, kEveryRequest, {"Version", "Init", "Exec SAVE", "Stop"}},
        {"start succeeds, Run alone", 1, kRuns, {"Version", "Init"}},
        {"start fails", 0, kEveryRequest, {"Version", "Init"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        g_during = DuringCall{SCRIPTED_INIT, nullptr, c.requests};
        g_seen = SeenDuringCall{};
        // CreateConsole leaves the log as it is; Open is what clears it. Without this line boxes
        // from an earlier case would be counted.
        g_boxes.clear();
        HWND hWnd;
        {
            KovIniFile settings;
            settings.Write("[KovAPI]\r\nAutoSave=1\r\n");
            // Open cannot be used, because the hook must be in place before Init runs. Show is
            // false since a shown console pumps messages inside CreateConsole, which would run the
            // waiting close there and lose its quit code.
            hWnd =
                CreateConsole(("init " + std::to_string(c.initResult) + "\nexec default 1\nstop 1\n").c_str(),
                              "", false, RunMessagesDuringCall);
        }
        ASSERT_TRUE(g_seen.fired);
        EXPECT_EQ(g_seen.callsAfter, g_seen.callsBefore);
        EXPECT_EQ(hWnd != nullptr, c.initResult != 0);
        EXPECT_EQ(Journal(), (std::vector<std::string>{"Version", "Init"}))
            << "nothing before the start ends";
        EXPECT_EQ(g_boxes.size(), c.initResult ? 0u : 1u);

        // Derived from the expected journal: "Version" and "Init" make two entries, so more than
        // two means SAVE and Stop are due. The Run-only case has exactly two and therefore stays
        // open.
        const bool closes = c.initResult != 0 && c.journal.size() > 2;
        if (hWnd) {
            ShowWindow(hWnd, SW_SHOW);
        }
        const int quit = TakeQuitCode();
        // For a refused window the quit code is not compared, since it depends on the platform
        // whether such a window gets the destroy message that posts it.
        if (c.initResult != 0) {
            EXPECT_EQ(quit, closes ? 0 : -1);
        }
        EXPECT_EQ(Journal(), c.journal);
        EXPECT_EQ(IsWindow(hMainWnd) != FALSE, c.initResult != 0 && !closes);
        EXPECT_TRUE(EngineBreaches().empty()) << testing::PrintToString(EngineBreaches());
        if (closes) {
            DestroyConsole();
        }
    }
}

// Measured by the hook during the command and checked by the test afterwards, because the layout
// inside the call is what matters.
struct {
    bool fired;
    RECT input;
    bool validated;
} g_layout;

// UpdateWindow sends WM_PAINT straight to the window procedure, past the queue. The invalidation
// before it gives the handler something to paint. If GetUpdateRect then finds no update region,
// the paint handler ran and validated the window although the engine was busy.
void __stdcall LayOutAndPaintDuringCall(int kind, const char *, EngineLineCallback, EngineLineCallback) {
    if (kind != SCRIPTED_EXEC) {
        return;
    }
    g_layout.fired = true;
    SendMessageA(hMainWnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(700, 500));
    GetWindowRect(hInpWnd, &g_layout.input);
    // A RECT is two POINTs in a row, so a count of 2 converts both corners from screen to client
    // coordinates.
    MapWindowPoints(HWND_DESKTOP, hMainWnd, reinterpret_cast<POINT *>(&g_layout.input), 2);
    InvalidateRect(hMainWnd, nullptr, FALSE);
    UpdateWindow(hMainWnd);
    g_layout.validated = !GetUpdateRect(hMainWnd, nullptr, FALSE);
}

TEST_F(EngineMessages, PanesAreLaidOutAndPaintedDuringACommand) {
    ASSERT_TRUE(Open("init 1\nexec default 1\n"));
    nInpWndRatio = 30;
    g_layout = {};
    Scripted_SetHook(LayOutAndPaintDuringCall);
    SetWindowTextA(hInpWnd, "long command");
    SendMessageA(hMainWnd, WM_COMMAND, MAKEWPARAM(IDM_RUN, 0), 0);
    ASSERT_TRUE(g_layout.fired);
    // With a client area 500 high and a ratio of 30, the input pane is 500 * 30 / 100 = 150 high
    // and starts at 500 - 150 = 350. It takes the full width of 700.
    EXPECT_EQ(g_layout.input.top, 350);
    EXPECT_EQ(g_layout.input.right - g_layout.input.left, 700);
    EXPECT_EQ(g_layout.input.bottom - g_layout.input.top, 150);
    EXPECT_TRUE(g_layout.validated);
}

// The system may end the process as soon as WM_ENDSESSION has been answered, so this close cannot
// wait for the message loop. The journal is compared before anything is pumped. With wParam FALSE
// the session goes on and the console must stay open.
TEST_F(EngineMessages, EndOfTheSessionClosesBeforeTheHandlerReturns) {
    const struct {
        int autoSave;
        BOOL ending;
        std::vector<std::string> journal;
    } cases[] = {
        {0, TRUE, {"Version", "Init", "Stop"}},
        {1, TRUE, {"Version", "Init", "Exec SAVE", "Stop"}},
        {0, FALSE, {"Version", "Init"}},
        {1, FALSE, {"Version", "Init"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "AutoSave " << c.autoSave << ", session ending " << c.ending);
        ASSERT_TRUE(Open("init 1\nexec default 1\nout saved\nstop 1\nout stopping\n"));
        bAutoSave = c.autoSave;
        g_boxes.clear();
        EXPECT_EQ(SendMessageA(hMainWnd, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), TRUE);
        EXPECT_EQ(Journal(), (std::vector<std::string>{"Version", "Init"})) << "the query asks nothing";
        EXPECT_EQ(SendMessageA(hMainWnd, WM_ENDSESSION, c.ending, ENDSESSION_LOGOFF), 0);
        EXPECT_EQ(Journal(), c.journal) << "before the handler returned";
        EXPECT_TRUE(g_boxes.empty());
        if (c.ending) {
            EXPECT_FALSE(IsWindow(hMainWnd));
            // A close request after the end of the session calls the engine no more.
            EXPECT_EQ(OnClose(hMainWnd), 0);
            // OnClose was called directly because a message sent to the destroyed window would no
            // longer reach the window procedure. An unchanged journal shows that neither SAVE nor
            // Stop was repeated.
            EXPECT_EQ(Journal(), c.journal);
            EXPECT_EQ(TakeQuitCode(), 0);
        } else {
            EXPECT_TRUE(IsWindow(hMainWnd));
            EXPECT_EQ(TakeQuitCode(), -1);
        }
        DestroyConsole();
    }
}

// A failed SAVE beeps and does not keep the stop from being tried; a failed stop shows one box.
// Neither failure keeps the window open.
TEST_F(EngineMessages, EndOfTheSessionShowsTheFailuresOfTheClose) {
    ASSERT_TRUE(Open("init 1\nexec default 0\nstop 0\n"));
    bAutoSave = 1;
    EXPECT_EQ(SendMessageA(hMainWnd, WM_ENDSESSION, TRUE, 0), 0);
    EXPECT_EQ(g_beeps, 1) << "the failing SAVE";
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].text, "Cannot shutdown the DBMS engine correctly");
    EXPECT_FALSE(IsWindow(hMainWnd));
    EXPECT_EQ(TakeQuitCode(), 0);
}

// Keys and clicks that came for the console's windows while the engine ran (its main window was
// disabled) are dropped when the call returns: a second Ctrl+R runs nothing, typed text is not
// typed, a click selects nothing.
void __stdcall QueueInputDuringCall(int kind, const char *, EngineLineCallback, EngineLineCallback) {
    if (kind != SCRIPTED_EXEC || g_seen.fired) {
        return;
    }
    g_seen.fired = true;
    // TranslateAcceleratorA looks up Ctrl in the thread's key state, which posted key messages do
    // not change. The high bit 0x80 marks the key as down. The array is read first so that the
    // other keys keep their state.
    BYTE keys[256];
    GetKeyboardState(keys);
    keys[VK_CONTROL] = 0x80;
    SetKeyboardState(keys);
    PostMessageA(hInpWnd, WM_KEYDOWN, 'R', 1);
    // The two top bits of lParam mark a release of a key that was down, and the low 1 is the
    // repeat count.
    PostMessageA(hInpWnd, WM_KEYUP, 'R', 0xC0000001);
    PostMessageA(hInpWnd, WM_KEYDOWN, 'X', 1);
    PostMessageA(hInpWnd, WM_CHAR, 'x', 1);
    PostMessageA(hOutWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    PostMessageA(hOutWnd, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    PostMessageA(hMainWnd, WM_KEYDOWN, 'R', 1);
}

TEST_F(EngineMessages, InputQueuedDuringACommandLeavesNoTrace) {
    // The command fails on purpose, so its text stays in the input window. A surviving Ctrl+R
    // would find something to run and show up as a second Exec and a second beep; a surviving 'x'
    // would change the text.
    ASSERT_TRUE(Open("init 1\nexec default 0\n"));
    Scripted_SetHook(QueueInputDuringCall);
    SetWindowTextA(hInpWnd, "select");
    SendMessageA(hMainWnd, WM_COMMAND, MAKEWPARAM(IDM_RUN, 0), 0);
    ASSERT_TRUE(g_seen.fired);
    // The console's own loop: the accelerators first.
    HACCEL accel = LoadAcceleratorsA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDR_ACCEL));
    ASSERT_NE(accel, nullptr);
    MSG msg;
    for (int i = 0; i < 10000 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
        if (!TranslateAcceleratorA(hMainWnd, accel, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    // The key state belongs to the thread and lasts beyond this test, so Ctrl is released again.
    // Otherwise later tests would run as if it were held.
    BYTE keys[256];
    GetKeyboardState(keys);
    keys[VK_CONTROL] = 0;
    SetKeyboardState(keys);
    EXPECT_EQ(Journal(), (std::vector<std::string>{"Version", "Init", "Exec select"}));
    EXPECT_EQ(WindowText(hInpWnd), "select") << "the failed command's text, as it was";
    EXPECT_EQ(g_beeps, 1);
    EXPECT_TRUE(IsWindowEnabled(hMainWnd));
}

} // namespace
