// Lines appended to the panes, the engine's two callbacks and the reaction to a full pane.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/app_state.h"
#include "app/resource.h"
#include "console/console_panes.h"
#include "engine/engine_control.h"
#include "tests/inproc/harness.h"

namespace {

// The output window is expected to hold this after a start, behind whatever the engine wrote
// during init. The leading CR LF puts a blank line before the welcome when nothing precedes it.
const char kGreeting[] = "\r\nWelcome to KOV API interface!\r\nKovAPI DBMS Version 4.10.00\r\n";

class PaneOutput : public ConsoleTest {
  protected:
    // Refills all three panes through the global handles, so a case does not depend on what the
    // previous one left. The console must already be open.
    static void SetPaneTexts(const char *input, const char *output, const char *side) {
        SetWindowTextA(hInpWnd, input);
        SetWindowTextA(hOutWnd, output);
        SetWindowTextA(hSideWnd, side);
    }
};

// Reads the offsets through pointers because the packed return value of EM_GETSEL has only 16 bits
// for each. Equal offsets mean a bare caret with nothing selected.
std::pair<DWORD, DWORD> Selection(HWND hPane) {
    DWORD start = 0, end = 0;
    SendMessageA(hPane, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return {start, end};
}

TEST_F(PaneOutput, AppendLineAddsAtTheEndWhateverTheSelection) {
    ASSERT_TRUE(Open(""));
    const std::string before = "alpha beta\r\ngamma\r\n";
    // Line breaks inside the text, even a lone CR or a reversed pair, must arrive byte for byte;
    // only one CR LF is added behind them.
    const char *const texts[] = {"",     "GET a", "a\rb",  "a\nb",        "a\r\nb",
                                 "\r\n", "\n\r",  "  \t ", "\xA0\x81\xFF"};
    // The text is 19 characters long: 12 is the start of "gamma" and 19 the very end. The pair 9,
    // 3 is a reversed selection, and 0, -1 selects everything.
    const struct {
        int start;
        int end;
    } selections[] = {{0, 0}, {3, 9}, {9, 3}, {0, -1}, {12, 12}, {19, 19}};
    for (HWND hPane : {hOutWnd, hSideWnd}) {
        for (const char *text : texts) {
            for (const auto &sel : selections) {
                SCOPED_TRACE(testing::Message() << (hPane == hOutWnd ? "output" : "side") << " text \""
                                                << text << "\" selection " << sel.start << "," << sel.end);
                SetWindowTextA(hPane, before.c_str());
                // An append that replaced the current selection instead of going to the end would
                // lose text here, all of it in the case 0, -1.
                SendMessageA(hPane, EM_SETSEL, static_cast<WPARAM>(sel.start), sel.end);
                AppendLine(hPane, text);
                const std::string after = before + text + "\r\n";
                EXPECT_EQ(WindowText(hPane), after);
                // CR and LF count as one character each: for "GET a" the caret must stand at 19 +
                // 5 + 2 = 26.
                const DWORD caret = static_cast<DWORD>(after.size());
                EXPECT_EQ(Selection(hPane), std::make_pair(caret, caret)) << "no selection, caret at the end";
            }
        }
    }
    EXPECT_TRUE(g_events.empty()) << "appending neither beeps nor calls the engine";
}

TEST_F(PaneOutput, EachCallbackWritesIntoItsOwnPane) {
    // An init or exec line gives the result of one engine call, and the out and side lines below
    // it go to the matching callback during that call. Escapes are decoded before writing, so the
    // side line made of an escaped CR LF ends up as two line breaks in the pane: its own and the
    // one every line gets.
    ASSERT_TRUE(Open("init 1\n"
                     "out from init\n"
                     "side init side\n"
                     "exec 1\n"
                     "out first\n"
                     "side s\\xA0one\n"
                     "out \n"
                     "side \\r\\n\n"
                     "out tab\\there\n"
                     "exec 0\n"
                     "side refused\n"
                     "out a\\rb\\nc\n"));
    EXPECT_EQ(WindowText(hOutWnd), std::string("from init\r\n") + kGreeting)
        << "lines of the start come before the greeting";
    EXPECT_EQ(WindowText(hSideWnd), "init side\r\n");
    EXPECT_NE(EngineExec(hMainWnd, "GET a"), 0);
    // The second exec block returns 0, yet its lines must still reach the panes: a refused command
    // does not discard output.
    EXPECT_EQ(EngineExec(hMainWnd, "GET b"), 0);
    EXPECT_EQ(WindowText(hOutWnd),
              std::string("from init\r\n") + kGreeting + "first\r\n\r\ntab\there\r\na\rb\nc\r\n");
    EXPECT_EQ(WindowText(hSideWnd), "init side\r\ns\xA0one\r\n\r\n\r\nrefused\r\n");
    EXPECT_EQ(WindowText(hInpWnd), "");
}

TEST_F(PaneOutput, FullPaneBeepsAndEmptiesOnlyTheOutputWindow) {
    ASSERT_TRUE(Open(""));
    const struct {
        WORD code;
        int id;
        HWND *sender;
        bool emptiesOutput;
    } cases[] = {
        {EN_MAXTEXT, IDC_OUTWND, &hOutWnd, true},
        {EN_ERRSPACE, IDC_OUTWND, &hOutWnd, true},
        {EN_MAXTEXT, IDC_SIDEWND, &hSideWnd, false},
        {EN_ERRSPACE, IDC_SIDEWND, &hSideWnd, false},
        {EN_MAXTEXT, IDC_INPWND, &hInpWnd, false},
        {EN_ERRSPACE, IDC_INPWND, &hInpWnd, false},
        // The sender in lParam decides, not the identifier.
        {EN_MAXTEXT, IDC_INPWND, &hOutWnd, true},
        {EN_ERRSPACE, IDC_OUTWND, &hSideWnd, false},
        {EN_MAXTEXT, 0, &hMainWnd, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << " id " << c.id);
        // Needed in every pass, since an earlier case may have emptied the output window.
        SetPaneTexts("GET a\r\n", "out 1\r\nout 2\r\n", "side 1\r\n");
        // Starts a fresh event list, so that exactly one beep can be expected for each case.
        StartPlatformLog();
        const int calls = Scripted_CallCount();
        // The notification is forged: no pane is really full. SendMessageA returns only after the
        // window procedure has run, so the checks below see the finished reaction.
        SendMessageA(hMainWnd, WM_COMMAND, MAKEWPARAM(c.id, c.code), reinterpret_cast<LPARAM>(*c.sender));
        EXPECT_EQ(g_events, std::vector<std::string>{"Beep 500 100"});
        EXPECT_EQ(WindowText(hOutWnd), c.emptiesOutput ? "" : "out 1\r\nout 2\r\n");
        EXPECT_EQ(WindowText(hSideWnd), "side 1\r\n");
        EXPECT_EQ(WindowText(hInpWnd), "GET a\r\n");
        EXPECT_EQ(Scripted_CallCount(), calls) << "no engine call";
    }
}

TEST_F(PaneOutput, OtherNotificationsAndCommandsNeverReportAFullPane) {
    ASSERT_TRUE(Open(""));
    // EN_ERRSPACE is 0x0500 and EN_MAXTEXT 0x0501, so 0x04FF and 0x0502 lie just outside the pair,
    // and 0x1501 catches a comparison that drops the top bits. 0 and 1 are the codes that menu and
    // accelerator commands carry.
    const WORD codes[] = {EN_SETFOCUS, EN_KILLFOCUS, EN_CHANGE, EN_UPDATE, EN_HSCROLL, EN_VSCROLL,
                          0x04FF,      0x0502,       0x1501,    0xFFFF,    0,          1};
    const struct {
        int id;
        HWND *pane;
    } panes[] = {{IDC_INPWND, &hInpWnd}, {IDC_OUTWND, &hOutWnd}, {IDC_SIDEWND, &hSideWnd}};
    for (WORD code : codes) {
        for (const auto &p : panes) {
            // A control sends its handle; the menu and the accelerator send none.
            for (LPARAM lParam : {reinterpret_cast<LPARAM>(*p.pane), LPARAM{0}}) {
                SCOPED_TRACE(testing::Message() << "code " << code << " id " << p.id << " lParam " << lParam);
                SetPaneTexts("GET a\r\n", "out 1\r\n", "side 1\r\n");
                StartPlatformLog();
                const int calls = Scripted_CallCount();
                SendMessageA(hMainWnd, WM_COMMAND, MAKEWPARAM(p.id, code), lParam);
                EXPECT_TRUE(g_events.empty()) << "no beep, no engine call";
                EXPECT_EQ(WindowText(hOutWnd), "out 1\r\n");
                EXPECT_EQ(WindowText(hSideWnd), "side 1\r\n");
                EXPECT_EQ(WindowText(hInpWnd), "GET a\r\n");
                EXPECT_EQ(Scripted_CallCount(), calls);
            }
        }
    }
}

// The engine writes these lines during an Exec; after each one the panes and the beeps are noted.
struct EngineLine {
    bool toSide;
    std::string text;
};
struct AfterLine {
    // A running total for the pass, not the beeps of this line alone.
    int beeps;
    std::string output;
    std::string side;
};
// The hook is a plain function without a context argument, so the test hands it the lines and gets
// the observations back through these two globals.
std::vector<EngineLine> g_lines;
std::vector<AfterLine> g_afterLines;

// Acts as the engine during an Exec: it sends each prepared line through the callback it was
// given. Calls of another kind are ignored.
void __stdcall WriteLinesAndWatch(int kind, const char *, EngineLineCallback out, EngineLineCallback side) {
    if (kind != SCRIPTED_EXEC) {
        return;
    }
    for (const EngineLine &line : g_lines) {
        (line.toSide ? side : out)(line.text.c_str());
        // Must be noted inside the loop, because a later line may empty the output window. The
        // edit control notifies its parent synchronously, so the beep and the emptying are over
        // when the callback returns.
        g_afterLines.push_back({g_beeps, WindowText(hOutWnd), WindowText(hSideWnd)});
    }
}

// A text shorter than the prefix gives false, since compare then sees unequal lengths.
bool StartsWith(const std::string &s, const std::string &prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

// A pane given a small limit by the test runs full for real: the edit control itself sends
// EN_MAXTEXT to the main window while a line is inserted.
TEST_F(PaneOutput, EngineLinesOverflowingASmallPane) {
    const size_t kLimit = 100;
    for (bool sideLimited : {false, true}) {
        SCOPED_TRACE(sideLimited ? "side window limited" : "output window limited");
        ASSERT_TRUE(Open(""));
        // Removes the greeting, so that the sizes counted below start from zero.
        SetPaneTexts("", "", "");
        SendMessageA(sideLimited ? hSideWnd : hOutWnd, EM_LIMITTEXT, kLimit, 0);
        // 31 bytes a line with CR LF, one line longer than the whole pane, and lines into the
        // pane without a limit between them.
        g_lines.clear();
        for (int i = 1; i <= 12; ++i) {
            char text[64];
            wsprintfA(text, "line %02d .....................", i);
            g_lines.push_back({sideLimited, text});
            if (i == 9) {
                g_lines.push_back({sideLimited, std::string(150, 'L')});
            }
            if (i % 3 == 0) {
                g_lines.push_back({!sideLimited, text});
            }
        }
        g_afterLines.clear();
        Scripted_SetHook(WriteLinesAndWatch);
        StartPlatformLog();
        EXPECT_NE(EngineExec(hMainWnd, "FILL"), 0);
        // Taken out before the first ASSERT below, which could leave the test with the hook still
        // installed.
        Scripted_SetHook(nullptr);
        // The loop below uses one index for both vectors, so their sizes must match before it
        // runs.
        ASSERT_EQ(g_afterLines.size(), g_lines.size());

        // What each pane must hold after each line: a line that fits is appended; one that does
        // not fit beeps once, and then the output window is empty (but for whatever part of the
        // line the edit control kept) while the side window keeps its text (and that part).
        std::string limited, unlimited;
        int beeps = 0;
        for (size_t i = 0; i < g_lines.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "after line " << i << ": " << g_lines[i].text);
            const AfterLine &seen = g_afterLines[i];
            const std::string &seenLimited = sideLimited ? seen.side : seen.output;
            const std::string &seenUnlimited = sideLimited ? seen.output : seen.side;
            const std::string line = g_lines[i].text + "\r\n";
            if (g_lines[i].toSide != sideLimited) {
                unlimited += line;
            } else if (limited.size() + line.size() <= kLimit) {
                limited += line;
            } else {
                // Three lines take 93 of the 100 bytes; a fourth would need 124 and lands here.
                ++beeps;
                const std::string kept = sideLimited ? limited : std::string();
                ASSERT_TRUE(StartsWith(seenLimited, kept)) << seenLimited;
                const std::string part = seenLimited.substr(kept.size());
                EXPECT_TRUE(StartsWith(line, part)) << "only a part of the line: " << part;
                EXPECT_LE(seenLimited.size(), kLimit);
                // How much of the line the control keeps is not fixed here, so the model takes
                // over what was seen. The next size comparison then starts from the real contents.
                limited = seenLimited;
            }
            // Checked for lines that fit as well, where the total must not move; a second beep for
            // one overflow would show up here too.
            EXPECT_EQ(seen.beeps, beeps);
            EXPECT_EQ(seenLimited, limited);
            EXPECT_EQ(seenUnlimited, unlimited);
        }
        // The output window ran full at lines 4, 8 and the long one, and then holds lines 10 to
        // 12; the side window keeps lines 1 to 3 and beeps for every line after them.
        EXPECT_EQ(beeps, sideLimited ? 10 : 3);
        if (!sideLimited) {
            EXPECT_EQ(WindowText(hOutWnd),
                      "line 10 .....................\r\nline 11 .....................\r\n"
                      "line 12 .....................\r\n");
        } else {
            // Only the beginning is compared, because up to 7 bytes of a later line may fill the
            // pane from 93 to its limit of 100.
            EXPECT_TRUE(StartsWith(WindowText(hSideWnd), "line 01 .....................\r\n"
                                                         "line 02 .....................\r\n"
                                                         "line 03 .....................\r\n"));
        }
        // Compared again after the Exec has returned, to catch a beep that came after the last
        // line.
        EXPECT_EQ(g_beeps, beeps);
        EXPECT_TRUE(g_boxes.empty());
        // Each pass opens its own console, so this one has to go first.
        DestroyConsole();
    }
}

} // namespace
