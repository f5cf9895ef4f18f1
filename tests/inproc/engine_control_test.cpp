// The version gate, the busy state of each engine call and the failure reports.
#include <gtest/gtest.h>

#include <climits>

#include "app/app_state.h"
#include "engine/engine_control.h"
#include "tests/inproc/harness.h"

namespace {

class EngineControl : public ConsoleTest {};

// The placeholder takes the bare version number, such as 4.09.99, not the whole greeting line.
const char kVersionError[] = "Wrong dynamic link library\n\nThe DBMS engine from kovdbms.dll version %s\n\n"
                             "You must use DBMS engine version 4.10.00 or later";

TEST_F(EngineControl, VersionGate) {
    // The number splits into v / 10000, v / 100 % 100 and v % 100, the last two with at least two
    // digits: 40999 gives 4.09.99. Division truncates toward zero and remainders keep the sign, so
    // -1 gives 0.00.-1. The comparison is signed; read as unsigned, -1 would pass the gate.
    const struct {
        int version;
        bool passes;
        const char *shown;
    } cases[] = {
        {41000, true, "KovAPI DBMS Version 4.10.00"},
        {2147483647, true, "KovAPI DBMS Version 214748.36.47"},
        {40999, false, "4.09.99"},
        {0, false, "0.00.00"},
        {-1, false, "0.00.-1"},
        {INT_MIN, false, "-214748.-36.-48"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.version);
        StartPlatformLog();
        // Starts each row with an empty call log, which the count of one at the end depends on;
        // the version is set after it.
        Scripted_Reset();
        Scripted_SetVersion(c.version);
        // A plain window that is not shown stands in for the console, so the gate runs alone,
        // without an init call.
        hMainWnd = CreateWindowExA(0, "STATIC", "owner", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                                   nullptr, nullptr);
        char line[VERSION_LINE_SIZE] = "untouched";
        EXPECT_EQ(CheckEngineVersion(hMainWnd, line), c.passes);
        if (c.passes) {
            EXPECT_STREQ(line, c.shown);
            EXPECT_TRUE(g_boxes.empty());
        } else {
            char expected[512];
            wsprintfA(expected, kVersionError, c.shown);
            // An assertion, because the lines below index the first box.
            ASSERT_EQ(g_boxes.size(), 1u);
            EXPECT_EQ(g_boxes[0].text, expected);
            EXPECT_EQ(g_boxes[0].caption, "KovAPI");
            EXPECT_EQ(g_boxes[0].style, static_cast<UINT>(MB_ICONERROR));
            EXPECT_EQ(g_boxes[0].owner, hMainWnd);
        }
        ASSERT_EQ(Scripted_CallCount(), 1) << "the version query is the only engine call";
        DestroyWindow(hMainWnd);
    }
}

TEST_F(EngineControl, BusyStateOfEachCall) {
    // The calls are plain functions that read hMainWnd when they run, so each uses the window of
    // the console created for its row. Only Exec changes the cursor. A failure is reported, by
    // beep or box, before the window is enabled again.
    const struct {
        const char *script;
        int (*call)();
        std::vector<std::string> events;
        int boxes;
    } cases[] = {
        {"exec 1",
         [] { return EngineExec(hMainWnd, "GET a"); },
         {"EnableWindow main 0", "SetCursor wait", "Exec", "SetCursor arrow", "EnableWindow main 1"},
         0},
        {"exec 0",
         [] { return EngineExec(hMainWnd, "GET a"); },
         {"EnableWindow main 0", "SetCursor wait", "Exec", "Beep 500 100", "SetCursor arrow",
          "EnableWindow main 1"},
         0},
        {"stop 1",
         [] { return EngineStop(hMainWnd); },
         {"EnableWindow main 0", "Stop", "EnableWindow main 1"},
         0},
        {"stop 0",
         [] { return EngineStop(hMainWnd); },
         {"EnableWindow main 0", "Stop", "MessageBox main", "EnableWindow main 1"},
         1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.script);
        ASSERT_NE(CreateConsole(c.script), nullptr);
        // Started after the console exists, so the events of its Init stay out of the expected
        // list.
        StartPlatformLog();
        const int result = c.call();
        // The last character of the script is the verdict: "exec 0" must return zero and "stop 1"
        // nonzero.
        EXPECT_EQ(result != 0, std::string(c.script).back() == '1');
        EXPECT_EQ(g_events, c.events);
        ASSERT_EQ(static_cast<int>(g_boxes.size()), c.boxes);
        if (c.boxes) {
            EXPECT_EQ(g_boxes[0].text, "Cannot shutdown the DBMS engine correctly");
            EXPECT_EQ(g_boxes[0].caption, "KovAPI");
            EXPECT_EQ(g_boxes[0].style, static_cast<UINT>(MB_ICONERROR));
            EXPECT_FALSE(g_boxes[0].ownerEnabled) << "the box comes while the window is still disabled";
        }
        EXPECT_TRUE(IsWindowEnabled(hMainWnd));
        // The console's own Init is logged earlier, so the last entry is the call under test.
        const ScriptedCall *last = Scripted_Call(Scripted_CallCount() - 1);
        EXPECT_EQ(last->windowEnabled, 0) << "the engine runs with the main window disabled";
        // Stop leaves the cursor alone, so there is no wait cursor to expect for it.
        if (last->kind == SCRIPTED_EXEC) {
            EXPECT_EQ(last->cursor, SCRIPTED_CURSOR_WAIT);
        }
        StopPlatformLog();
        DestroyConsole();
    }
}

TEST_F(EngineControl, InitSequenceAndItsFailure) {
    for (int ok : {1, 0}) {
        SCOPED_TRACE(ok);
        // Here the log must start before the console is created, because Init runs during the
        // creation.
        StartPlatformLog();
        // The double blank and the blank at the end would reveal any trimming or splitting of the
        // tail.
        HWND hWnd = CreateConsole(ok ? "init 1" : "init 0", "db.kov  -x ");
        EXPECT_EQ(hWnd != nullptr, ok == 1);
        std::vector<std::string> expected = {"EnableWindow main 0", "Init"};
        if (!ok) {
            // Inserted between Init and the enabling, since the box appears while the window is
            // still disabled.
            expected.push_back("MessageBox main");
        }
        expected.push_back("EnableWindow main 1");
        EXPECT_EQ(g_events, expected) << "Init neither changes the cursor nor beeps";
        const auto inits = EngineCalls(SCRIPTED_INIT);
        ASSERT_EQ(inits.size(), 1u);
        EXPECT_STREQ(inits[0]->text, "db.kov  -x ");
        EXPECT_EQ(inits[0]->windowEnabled, 0);
        ASSERT_EQ(g_boxes.size(), ok ? 0u : 1u);
        if (!ok) {
            EXPECT_EQ(g_boxes[0].text, "Cannot initialize the DBMS engine");
            EXPECT_EQ(g_boxes[0].caption, "KovAPI");
            EXPECT_EQ(g_boxes[0].style, static_cast<UINT>(MB_ICONERROR));
            EXPECT_FALSE(g_boxes[0].ownerEnabled);
        }
        EXPECT_TRUE(EngineBreaches().empty());
        StopPlatformLog();
        // Runs in both rounds, even after the failed start that returned no window.
        DestroyConsole();
    }
}

} // namespace
