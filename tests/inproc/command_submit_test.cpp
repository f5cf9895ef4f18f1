// The Run command: what the engine receives from the input window, and the input window and the
// focus afterwards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/resource.h"
#include "tests/inproc/harness.h"

namespace {

// File > Run sends code 0, Ctrl+R code 1.
const WORD kRunCodes[] = {0, 1};
// The entire text of the output pane after the start. Comparing the pane with it after a submit
// shows that nothing was added.
const char kGreeting[] = "\r\nWelcome to KOV API interface!\r\nKovAPI DBMS Version 4.10.00\r\n";

class CommandSubmit : public ConsoleTest {
  protected:
    // As the fixture's, and the console is active so that the focus can be set.
    static bool Open(const char *script) {
        return ConsoleTest::Open(script) && GetForegroundWindow() == hMainWnd && GetFocus() == hInpWnd;
    }
    // SendMessage returns only after the window has handled the command, so the engine log, the
    // input text and the focus can be checked at once. The code travels in the high word of
    // wParam, the command id in the low word.
    static void Run(WORD code) {
        SendMessageA(hMainWnd, WM_COMMAND, MAKEWPARAM(IDM_RUN, code), 0);
    }
};

// Uses the recorded length, so bytes behind an embedded NUL would be compared as well.
std::string Received(const ScriptedCall *call) {
    return std::string(call->text, static_cast<size_t>(call->textLength));
}

std::string AllHighBytes() {
    std::string s;
    // The counter is an int because an unsigned char would wrap from 0xFF to 0 and the loop would
    // not end.
    for (int c = 0x80; c <= 0xFF; ++c) {
        s += static_cast<char>(c);
    }
    return s;
}

TEST_F(CommandSubmit, EngineReceivesTheWholeTextWithoutCarriageReturns) {
    ASSERT_TRUE(Open("exec default 1"));
    // Each carriage return is dropped, paired or alone: "a\rb" arrives as "ab" and "get A\r\n\r"
    // as "get A\n". Blanks at either end are kept, and 0xA0 alone counts as text, not as blank
    // input.
    const struct {
        std::string typed;
        std::string sent;
    } cases[] = {
        {"first\r\nsecond\r\n", "first\nsecond\n"},
        {"  GET a  ", "  GET a  "},
        {"\xA0", "\xA0"},
        {"a\rb", "ab"},
        {"\r\n\r\n\tSET x = 1\r\n\r\n", "\n\n\tSET x = 1\n\n"},
        {"\v\f x \t", "\v\f x \t"},
        {"get A\r\n\r", "get A\n"},
        {AllHighBytes(), AllHighBytes()},
    };
    for (WORD code : kRunCodes) {
        for (const auto &c : cases) {
            SCOPED_TRACE(testing::Message() << "code " << code << " typed \"" << c.typed << "\"");
            SetWindowTextA(hInpWnd, c.typed.c_str());
            ASSERT_EQ(WindowText(hInpWnd), c.typed) << "the input window holds the bytes as given";
            // One console serves all rows and the log keeps growing, so the check is for one call
            // more than before.
            const size_t before = EngineCalls(SCRIPTED_EXEC).size();
            Run(code);
            const auto execs = EngineCalls(SCRIPTED_EXEC);
            ASSERT_EQ(execs.size(), before + 1);
            const ScriptedCall *exec = execs.back();
            EXPECT_EQ(exec->textLength, static_cast<int>(c.sent.size()));
            EXPECT_EQ(Received(exec), c.sent);
            EXPECT_EQ(exec->hWnd, hMainWnd);
            EXPECT_EQ(exec->windowEnabled, 0) << "the engine runs with the main window disabled";
            EXPECT_EQ(exec->cursor, SCRIPTED_CURSOR_WAIT);
            // The text was recorded during the call and still has its carriage returns, so they
            // are removed from a copy, and the window is emptied only afterwards.
            EXPECT_STREQ(exec->inputText, c.typed.c_str()) << "the input window is untouched meanwhile";
            EXPECT_EQ(WindowText(hInpWnd), "") << "an accepted command empties the input window";
            EXPECT_EQ(GetFocus(), hInpWnd);
            EXPECT_TRUE(IsWindowEnabled(hMainWnd));
        }
    }
    EXPECT_EQ(g_beeps, 0);
}

TEST_F(CommandSubmit, BlankInputReachesNoEngineCall) {
    ASSERT_TRUE(Open("exec default 1"));
    // Blank means empty or made up of space, tab, LF, VT, FF and CR only.
    const char *const blanks[] = {"", " ", "\t\r\n", "\t\n\v\f\r ", "\r", "\r\n\r\n", "   \r\n  \r\n"};
    for (WORD code : kRunCodes) {
        for (const char *blank : blanks) {
            SCOPED_TRACE(testing::Message() << "code " << code << " input \"" << blank << "\"");
            SetWindowTextA(hInpWnd, blank);
            // An accepted command ends with the focus in the input window. Starting from the
            // output window makes a wrongly moved focus visible.
            SetFocus(hOutWnd);
            ASSERT_EQ(GetFocus(), hOutWnd);
            // Started after the text and focus are set, so the log holds only what Run causes.
            StartPlatformLog();
            Run(code);
            EXPECT_TRUE(g_events.empty()) << "no engine call, no beep, no busy state";
            EXPECT_EQ(WindowText(hInpWnd), blank);
            EXPECT_EQ(GetFocus(), hOutWnd) << "the focus stays where it was";
        }
    }
    EXPECT_TRUE(EngineCalls(SCRIPTED_EXEC).empty());
}

TEST_F(CommandSubmit, AcceptedCommandEmptiesTheInputRefusedOneKeepsIt) {
    const std::string typed = "GET a\r\n  GET b\t\r\n";
    const struct {
        const char *script;
        bool accepted;
    } verdicts[] = {{"exec 1", true}, {"exec 0", false}};
    for (const auto &v : verdicts) {
        // Pointers to the handle variables, not the handles: Open creates new windows in each
        // round, and handles copied when the list is built would be stale by then.
        for (HWND *focusBefore : {&hOutWnd, &hSideWnd, &hInpWnd}) {
            for (WORD code : kRunCodes) {
                SCOPED_TRACE(testing::Message() << v.script << " code " << code << " focus "
                                                << (focusBefore == &hOutWnd    ? "output"
                                                    : focusBefore == &hSideWnd ? "side"
                                                                               : "input"));
                ASSERT_TRUE(Open(v.script));
                SetWindowTextA(hInpWnd, typed.c_str());
                // Selects characters 2 to 8, "T a" with its line end and two blanks. Sending only
                // the selection would deliver "T a\n  ".
                SendMessageA(hInpWnd, EM_SETSEL, 2, 9);
                SetFocus(*focusBefore);
                ASSERT_EQ(GetFocus(), *focusBefore);
                Run(code);
                const auto execs = EngineCalls(SCRIPTED_EXEC);
                ASSERT_EQ(execs.size(), 1u);
                EXPECT_EQ(Received(execs[0]), "GET a\n  GET b\t\n")
                    << "the whole text, whatever the selection";
                EXPECT_EQ(execs[0]->result, v.accepted ? 1 : 0);
                // A refused command stays byte for byte, with its carriage returns, so that it can
                // be corrected and run again.
                EXPECT_EQ(WindowText(hInpWnd), v.accepted ? "" : typed);
                EXPECT_EQ(g_beeps, v.accepted ? 0 : 1);
                // Holds for both verdicts and wherever the focus was before.
                EXPECT_EQ(GetFocus(), hInpWnd);
                EXPECT_EQ(WindowText(hOutWnd), kGreeting) << "submitting writes nothing into a pane";
                EXPECT_EQ(WindowText(hSideWnd), "");
                DestroyConsole();
            }
        }
    }
}

TEST_F(CommandSubmit, MegabyteCommandArrivesWhole) {
    const size_t kMiB = 1 << 20;
    std::string oneLine(kMiB, ' ');
    for (size_t i = 0; i < kMiB; ++i) {
        // Every seventh byte stays blank, beginning with the first, and the letters cycle through
        // 26. The pattern repeats only after 182 bytes, so most losses or shifts would change the
        // text.
        if (i % 7 != 0) {
            oneLine[i] = static_cast<char>('a' + i % 26);
        }
    }
    // 16384 typed lines of 62 bytes and CR LF.
    std::string lines, linesSent;
    // Each line adds 64 bytes, and 1048576 / 64 = 16384, so the loop stops at exactly one MiB. The
    // text sent lacks one byte per line and has 1032192.
    for (size_t i = 0; lines.size() < kMiB; ++i) {
        const std::string line =
            std::string(61, static_cast<char>('A' + i % 26)) + static_cast<char>('0' + i % 10);
        lines += line + "\r\n";
        linesSent += line + "\n";
    }
    ASSERT_EQ(lines.size(), kMiB);
    const struct {
        const std::string &typed;
        const std::string &sent;
    } cases[] = {{oneLine, oneLine}, {lines, linesSent}};
    ASSERT_TRUE(Open("exec default 1"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sent.size());
        SetWindowTextA(hInpWnd, c.typed.c_str());
        // Makes sure that the control took the whole text; otherwise a short command would say
        // nothing about the submit.
        ASSERT_EQ(GetWindowTextLengthA(hInpWnd), static_cast<int>(kMiB));
        Run(1);
        const auto execs = EngineCalls(SCRIPTED_EXEC);
        ASSERT_FALSE(execs.empty());
        EXPECT_EQ(execs.back()->textLength, static_cast<int>(c.sent.size()));
        // Compared inside EXPECT_TRUE so that a failure does not print two texts of a megabyte
        // each.
        EXPECT_TRUE(Received(execs.back()) == c.sent) << "the bytes differ";
        EXPECT_EQ(GetWindowTextLengthA(hInpWnd), 0);
    }
    EXPECT_EQ(EngineCalls(SCRIPTED_EXEC).size(), 2u);
}

} // namespace
