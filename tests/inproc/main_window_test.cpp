// The main window procedure: which message reaches which handler, the creation sequence with its
// two refusals and the greeting, and the close sequence.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/resource.h"
#include "tests/inproc/harness.h"

namespace {

// The version is the one the scripted engine reports when the script names none. The number is
// read as major, two digits of minor and two of release, so "version 41234" gives 4.12.34.
const char kGreeting[] = "\r\nWelcome to KOV API interface!\r\nKovAPI DBMS Version 4.10.00\r\n";

// IsWindow returns false for null and for handles of destroyed windows, so this can be asked
// before the panes exist and after they are gone.
bool AnyPaneAlive() {
    return IsWindow(hInpWnd) || IsWindow(hOutWnd) || IsWindow(hSideWnd);
}

// Substitutes that add what the console asks the platform for to g_events, and pass on.
decltype(&GetPrivateProfileIntA) g_realGetPrivateProfileIntA;
// These pointers are filled by SequenceLog and are valid for calls while one exists. Each
// substitute writes its event before passing the call on, so the events of nested calls come after
// the event of the call that caused them.
decltype(&CreateFontA) g_realCreateFontA;
decltype(&CreateWindowExA) g_realCreateWindowExA;
decltype(&DestroyWindow) g_realDestroyWindow;
decltype(&PostQuitMessage) g_realPostQuitMessage;
decltype(&DeleteObject) g_realDeleteObject;
// Collects every deleted object, not just the font, so a test can require that the font was the
// only one.
std::vector<HGDIOBJ> g_deleted;

UINT WINAPI LogGetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR file) {
    g_events.push_back(std::string("GetPrivateProfileIntA ") + key);
    return g_realGetPrivateProfileIntA(section, key, defaultValue, file);
}

HFONT WINAPI LogCreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                            DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                            DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, LPCSTR face) {
    g_events.push_back("CreateFontA");
    return g_realCreateFontA(height, width, escapement, orientation, weight, italic, underline, strikeOut,
                             charSet, outPrecision, clipPrecision, quality, pitchAndFamily, face);
}

HWND WINAPI LogCreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR name, DWORD style, int x, int y,
                               int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                               LPVOID param) {
    // A class can be given as an atom, a small number in place of a pointer. Its upper bits are
    // zero, and reading it as a string would crash.
    const bool isAtom = (reinterpret_cast<UINT_PTR>(className) >> 16) == 0;
    std::string event = std::string("CreateWindowExA ") + (isAtom ? "(atom)" : className);
    // For a child window the menu argument is the control's identifier. It tells apart the three
    // panes, which all have the class EDIT.
    if (style & WS_CHILD) {
        event += " " + std::to_string(reinterpret_cast<UINT_PTR>(menu));
    }
    g_events.push_back(event);
    return g_realCreateWindowExA(exStyle, className, name, style, x, y, width, height, parent, menu, instance,
                                 param);
}

BOOL WINAPI LogDestroyWindow(HWND hWnd) {
    g_events.push_back(hWnd == hMainWnd ? "DestroyWindow main" : "DestroyWindow other");
    return g_realDestroyWindow(hWnd);
}

void WINAPI LogPostQuitMessage(int code) {
    g_events.push_back("PostQuitMessage " + std::to_string(code));
    g_realPostQuitMessage(code);
}

BOOL WINAPI LogDeleteObject(HGDIOBJ object) {
    g_deleted.push_back(object);
    // Notes which windows still exist at this moment. "DeleteObject font" without any addition
    // therefore proves that the main window and its panes were gone before their font was deleted.
    g_events.push_back(std::string(object == hFont ? "DeleteObject font" : "DeleteObject other") +
                       (IsWindow(hMainWnd) ? " main alive" : "") + (AnyPaneAlive() ? " panes alive" : ""));
    return g_realDeleteObject(object);
}

// The substitutes above, for the life of the object; g_events keeps what the harness logs too.
class SequenceLog {
  public:
    // The patches below are members, so they are installed before this body runs. Until the
    // pointers are stored here, a call through a substitute would have no function to pass on to;
    // nothing in between makes such a call.
    SequenceLog() {
        g_deleted.clear();
        g_realGetPrivateProfileIntA = reinterpret_cast<decltype(&GetPrivateProfileIntA)>(profile_.original());
        g_realCreateFontA = reinterpret_cast<decltype(&CreateFontA)>(font_.original());
        g_realCreateWindowExA = reinterpret_cast<decltype(&CreateWindowExA)>(create_.original());
        g_realDestroyWindow = reinterpret_cast<decltype(&DestroyWindow)>(destroy_.original());
        g_realPostQuitMessage = reinterpret_cast<decltype(&PostQuitMessage)>(quit_.original());
        g_realDeleteObject = reinterpret_cast<decltype(&DeleteObject)>(delete_.original());
    }

  private:
    ImportPatch profile_{"kernel32.dll", "GetPrivateProfileIntA",
                         reinterpret_cast<void *>(LogGetPrivateProfileIntA)};
    ImportPatch font_{"gdi32.dll", "CreateFontA", reinterpret_cast<void *>(LogCreateFontA)};
    ImportPatch create_{"user32.dll", "CreateWindowExA", reinterpret_cast<void *>(LogCreateWindowExA)};
    ImportPatch destroy_{"user32.dll", "DestroyWindow", reinterpret_cast<void *>(LogDestroyWindow)};
    ImportPatch quit_{"user32.dll", "PostQuitMessage", reinterpret_cast<void *>(LogPostQuitMessage)};
    ImportPatch delete_{"gdi32.dll", "DeleteObject", reinterpret_cast<void *>(LogDeleteObject)};
};

// The text of the output window when it is destroyed: a refused main window takes its panes with
// it before CreateWindowExA returns, so this is the last look at them. Wine 8 sends the panes of a
// refused window WM_NCDESTROY alone.
std::vector<std::string> g_destroyedOutput;

// A WH_CALLWNDPROC hook sees a sent message before the window procedure does, so the pane's text
// can still be read. WM_NCDESTROY counts only while nothing has been recorded; where both messages
// come, the text is therefore stored once.
LRESULT CALLBACK WatchPaneDestruction(int code, WPARAM wParam, LPARAM lParam) {
    const auto *msg = reinterpret_cast<const CWPSTRUCT *>(lParam);
    if (code == HC_ACTION && hOutWnd && msg->hwnd == hOutWnd &&
        (msg->message == WM_DESTROY || (msg->message == WM_NCDESTROY && g_destroyedOutput.empty()))) {
        g_destroyedOutput.push_back(WindowText(msg->hwnd));
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// A console that is expected to be refused, made with the sequence log and the watch on the
// output window's destruction.
HWND CreateRefusedConsole(const char *script) {
    g_destroyedOutput.clear();
    // Limited to the current thread, which creates the console, so no module handle is needed and
    // other programs are not watched.
    HHOOK hook = SetWindowsHookExA(WH_CALLWNDPROC, WatchPaneDestruction, nullptr, GetCurrentThreadId());
    HWND hWnd;
    {
        // The inner scope ends the substitution as soon as the creation has returned. The entries
        // in g_events remain for the test.
        SequenceLog log;
        hWnd = CreateConsole(script);
    }
    UnhookWindowsHookEx(hook);
    return hWnd;
}

// Whether the platform sends a refused window the destroy message (and so whether its quit
// message is posted) is the platform's business: Wine 8 sends none. Those calls are left out.
std::vector<std::string> WithoutQuit(std::vector<std::string> events) {
    // Works on a copy, so g_events itself keeps the quit entries.
    events.erase(std::remove(events.begin(), events.end(), "PostQuitMessage 0"), events.end());
    return events;
}

// What the panes held when the engine was stopped, and the engine calls in order.
struct StopView {
    std::string output;
    std::string side;
};
// Gets one entry per Stop, so its size also shows that the engine was stopped exactly once.
std::vector<StopView> g_stopViews;

// Takes the place of the default engine hook during a close and logs the same lines. The texts
// have to be captured here because the panes are destroyed right after the stop. The expected
// texts include the stop's own lines, so the view is taken after those were written.
void __stdcall LogCloseCalls(int kind, const char *, EngineLineCallback, EngineLineCallback) {
    static const char *const names[] = {"Version", "Init", "Exec", "Stop"};
    g_events.push_back(names[kind]);
    if (kind == SCRIPTED_STOP) {
        g_stopViews.push_back({WindowText(hOutWnd), WindowText(hSideWnd)});
    }
}

// The size messages of the main window and the pane moves that follow them.
std::vector<std::string> g_layout;
decltype(&MoveWindow) g_realMoveWindow;

const char *PaneName(HWND hWnd) {
    return hWnd == hInpWnd ? "input" : hWnd == hOutWnd ? "output" : hWnd == hSideWnd ? "side" : "other";
}

BOOL WINAPI LogMoveWindow(HWND hWnd, int x, int y, int width, int height, BOOL repaint) {
    // The longest line has 17 characters for "MoveWindow output" and at most 12 for each of the
    // five numbers, 77 in all, which leaves room for the terminating zero.
    char line[96];
    wsprintfA(line, "MoveWindow %s %d %d %d %d %d", PaneName(hWnd), x, y, width, height, repaint);
    g_layout.push_back(line);
    return g_realMoveWindow(hWnd, x, y, width, height, repaint);
}

// Logs the size message before the window procedure handles it, so a WM_SIZE line stands ahead of
// the MoveWindow lines it causes.
LRESULT CALLBACK WatchSizeMessages(int code, WPARAM wParam, LPARAM lParam) {
    const auto *msg = reinterpret_cast<const CWPSTRUCT *>(lParam);
    if (code == HC_ACTION && msg->hwnd == hMainWnd && msg->message == WM_SIZE) {
        char line[64];
        wsprintfA(line, "WM_SIZE %u %u %u", static_cast<unsigned>(msg->wParam), LOWORD(msg->lParam),
                  HIWORD(msg->lParam));
        g_layout.push_back(line);
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// A pane's rectangle in the main window's client coordinates.
RECT PaneRect(HWND hPane) {
    // A new edge in client coordinates can be compared directly with the client area and with the
    // other panes, wherever the main window is on the screen.
    RECT r;
    GetWindowRect(hPane, &r);
    MapWindowPoints(HWND_DESKTOP, hMainWnd, reinterpret_cast<POINT *>(&r), 2);
    return r;
}

// What the creation of a console asks for, in order, up to the engine's start: the settings, the
// font, the input, output and side panes, and Init with the main window disabled.
const std::vector<std::string> kCreationUpToInit = {
    "CreateWindowExA MainWnd",
    "GetPrivateProfileIntA FSize",
    "GetPrivateProfileIntA InpWndRatio",
    "GetPrivateProfileIntA AutoSave",
    "CreateFontA",
    "CreateWindowExA EDIT 10030",
    "CreateWindowExA EDIT 10031",
    "CreateWindowExA EDIT 10032",
    "EnableWindow main 0",
    "Init",
};

// A fixture of its own for the window procedure's tests. They compare whole event lists, so an
// additional, missing or reordered platform call makes them fail.
class MainWindow : public ConsoleTest {
  protected:
    // After a close: the font that the console deleted is not deleted again by the harness.
    static void ForgetDeletedFont() {
        hFont = nullptr;
    }
};

TEST_F(MainWindow, CreationReadsSettingsMakesFontAndPanesThenStartsTheEngine) {
    {
        SequenceLog log;
        // Created directly, because Open would forget the events of the creation. The window stays
        // hidden, which also skips the pumping of messages and whatever events that would add.
        ASSERT_NE(CreateConsole("init 1\nout early\n", "tail", false), nullptr);
    }
    std::vector<std::string> expected = kCreationUpToInit;
    expected.push_back("EnableWindow main 1");
    EXPECT_EQ(g_events, expected);
    // The journal has two calls where the events show only "Init": the version query is recorded
    // by the engine but has no line in g_events.
    ASSERT_EQ(Scripted_CallCount(), 2);
    EXPECT_EQ(Scripted_Call(0)->kind, SCRIPTED_VERSION);
    const ScriptedCall *init = Scripted_Call(1);
    EXPECT_EQ(init->hWnd, hMainWnd);
    // The command line's tail goes through the creation parameter to the engine's start as its
    // text.
    EXPECT_STREQ(init->text, "tail");
    EXPECT_STREQ(init->outputText, "") << "the panes exist, empty, when the engine starts";
    EXPECT_TRUE(g_boxes.empty());
}

// Lines written during Init come before the greeting, in the pane the engine chose. In the last
// case "one" and "two" go to the output and "s" to the side pane, although they were written
// alternately.
TEST_F(MainWindow, GreetingFollowsWhatTheEngineWroteWhileStarting) {
    const struct {
        const char *script;
        std::string output;
        std::string side;
    } cases[] = {
        {"init 1\n", kGreeting, ""},
        {"init 1\nout early\n", std::string("early\r\n") + kGreeting, ""},
        {"version 41234\ninit 1\nout early\n",
         "early\r\n\r\nWelcome to KOV API interface!\r\nKovAPI DBMS Version 4.12.34\r\n", ""},
        {"init 1\nout one\nside s\nout two\n", std::string("one\r\ntwo\r\n") + kGreeting, "s\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.script);
        ASSERT_NE(CreateConsole(c.script), nullptr);
        EXPECT_EQ(WindowText(hOutWnd), c.output);
        EXPECT_EQ(WindowText(hSideWnd), c.side);
        EXPECT_EQ(WindowText(hInpWnd), "");
        DestroyConsole();
    }
}

// 40999 is one below 41000, the 4.10.00 with which the other tests open a console, so this tests
// the edge. The refusal comes before any setting is read, and no handle is set apart from the main
// window's.
TEST_F(MainWindow, OldEngineRefusesTheWindowBeforeAnythingIsMade) {
    EXPECT_EQ(CreateRefusedConsole("version 40999\ninit 1\n"), nullptr);
    const std::vector<std::string> expected = {"CreateWindowExA MainWnd", "MessageBox main"};
    EXPECT_EQ(WithoutQuit(g_events), expected) << "no setting read, no font, no pane";
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_NE(g_boxes[0].text.find("4.09.99"), std::string::npos) << g_boxes[0].text;
    EXPECT_EQ(hInpWnd, nullptr);
    EXPECT_EQ(hOutWnd, nullptr);
    EXPECT_EQ(hSideWnd, nullptr);
    EXPECT_EQ(hFont, nullptr);
    EXPECT_TRUE(g_destroyedOutput.empty());
    EXPECT_FALSE(IsWindow(hMainWnd));
    EXPECT_TRUE(EngineCalls(SCRIPTED_INIT).empty());
    EXPECT_EQ(Scripted_CallCount(), 1) << "the version query alone";
    // Takes away the quit message that a refused window posts on some platforms, so it does not
    // reach the next test.
    TakeQuitCode();
}

TEST_F(MainWindow, FailingEngineStartRefusesTheWindowWithoutGreeting) {
    EXPECT_EQ(CreateRefusedConsole("init 0\nout early\n"), nullptr);
    std::vector<std::string> expected = kCreationUpToInit;
    // The box comes between the two EnableWindow calls: the failure is reported while the main
    // window is still disabled, and it is enabled again afterwards.
    expected.insert(expected.end(), {"MessageBox main", "EnableWindow main 1"});
    EXPECT_EQ(WithoutQuit(g_events), expected) << "the font is left to the end of the process";
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].text, "Cannot initialize the DBMS engine");
    // A single entry with just the engine's own line shows that the pane existed until the refusal
    // and that no greeting was added to it.
    EXPECT_EQ(g_destroyedOutput, std::vector<std::string>{"early\r\n"}) << "no greeting";
    EXPECT_NE(hFont, nullptr);
    EXPECT_FALSE(AnyPaneAlive()) << "the platform destroys the panes with the refused window";
    EXPECT_TRUE(EngineCalls(SCRIPTED_STOP).empty());
    EXPECT_TRUE(EngineCalls(SCRIPTED_EXEC).empty());
    TakeQuitCode();
}

// Each case fixes the setting, where it comes from, and the results of SAVE and stop, and compares
// the full order of events. The values 2 and -1 show that any nonzero setting saves. No failure
// ends the sequence early: with -1, 0, 0 there is one beep and one box, and the window is still
// destroyed and the font deleted.
TEST_F(MainWindow, CloseSavesWhenAskedStopsThenDestroysThenDeletesTheFont) {
    const struct {
        int autoSave;
        bool fromFile;
        int saveResult;
        int stopResult;
    } cases[] = {
        {0, false, 1, 1}, {1, false, 1, 1}, {2, true, 1, 1},  {-1, true, 1, 1},  {0, true, 1, 1},
        {1, false, 0, 1}, {1, false, 1, 0}, {0, false, 1, 0}, {-1, false, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "AutoSave " << c.autoSave << (c.fromFile ? " from kov.ini" : "") << ", SAVE gives "
                     << c.saveResult << ", stop gives " << c.stopResult);
        const std::string script = "init 1\nexec default " + std::to_string(c.saveResult) +
                                   "\nout saved\nside saved side\nstop " + std::to_string(c.stopResult) +
                                   "\nout stopping\nside bye\n";
        // A beep needs a SAVE that ran and failed. With AutoSave 0 there is no SAVE, so its
        // scripted result does not matter.
        const int beeps = c.autoSave != 0 && c.saveResult == 0 ? 1 : 0;
        const int boxes = c.stopResult == 0 ? 1 : 0;
        {
            // Exists until Open has returned, which is when the setting has been read, and then
            // puts the earlier kov.ini back. Cases not taken from the file write nothing and set
            // the variable afterwards.
            KovIniFile settings;
            if (c.fromFile) {
                settings.Write("[KovAPI]\r\nAutoSave=" + std::to_string(c.autoSave) + "\r\n");
            }
            ASSERT_TRUE(Open(script.c_str()));
        }
        if (!c.fromFile) {
            bAutoSave = c.autoSave;
        }
        ASSERT_EQ(bAutoSave, c.autoSave);
        // Kept apart because hFont is cleared at the end of the turn, while the value is needed to
        // check which object was deleted.
        const HFONT font = hFont;
        ASSERT_NE(font, nullptr);
        g_stopViews.clear();
        // Set after the console is open, so it sees no call of the creation. Open has cleared the
        // events, so the list compared below starts with the close.
        Scripted_SetHook(LogCloseCalls);
        LRESULT result;
        {
            SequenceLog log;
            result = SendMessageA(hMainWnd, WM_CLOSE, 0, 0);
        }
        EXPECT_EQ(result, 0);

        std::vector<std::string> expected;
        // SAVE and stop each disable and enable the main window on their own. The wait cursor
        // belongs to the SAVE alone, and a failed SAVE beeps before the cursor is changed back.
        if (c.autoSave != 0) {
            expected = {"EnableWindow main 0", "SetCursor wait", "Exec"};
            if (beeps) {
                expected.push_back("Beep 500 100");
            }
            expected.insert(expected.end(), {"SetCursor arrow", "EnableWindow main 1"});
        }
        expected.insert(expected.end(), {"EnableWindow main 0", "Stop"});
        if (boxes) {
            expected.push_back("MessageBox main");
        }
        // The font is deleted once the main window and its panes are gone (no "alive" noted).
        expected.insert(expected.end(), {"EnableWindow main 1", "DestroyWindow main", "PostQuitMessage 0",
                                         "DeleteObject font"});
        // Compared before messages are pumped, so the list holds just what happened inside the one
        // SendMessageA call.
        EXPECT_EQ(g_events, expected);

        const auto execs = EngineCalls(SCRIPTED_EXEC);
        ASSERT_EQ(execs.size(), c.autoSave != 0 ? 1u : 0u);
        if (!execs.empty()) {
            EXPECT_STREQ(execs[0]->text, "SAVE");
            EXPECT_EQ(execs[0]->hWnd, hMainWnd);
        }
        const auto stops = EngineCalls(SCRIPTED_STOP);
        ASSERT_EQ(stops.size(), 1u);
        EXPECT_EQ(stops[0]->hWnd, hMainWnd);
        EXPECT_EQ(g_beeps, beeps);
        ASSERT_EQ(static_cast<int>(g_boxes.size()), boxes);
        if (boxes) {
            EXPECT_EQ(g_boxes[0].text, "Cannot shutdown the DBMS engine correctly");
        }

        // The lines of SAVE and of the stop land in the panes, which still exist meanwhile.
        ASSERT_EQ(g_stopViews.size(), 1u);
        const std::string saved = c.autoSave != 0 ? "saved\r\n" : "";
        EXPECT_EQ(g_stopViews[0].output, kGreeting + saved + "stopping\r\n");
        EXPECT_EQ(g_stopViews[0].side, (c.autoSave != 0 ? "saved side\r\n" : "") + std::string("bye\r\n"));

        EXPECT_FALSE(IsWindow(hMainWnd));
        EXPECT_FALSE(AnyPaneAlive());
        // Exactly one object was deleted during the whole close, so the font was neither forgotten
        // nor deleted twice.
        EXPECT_EQ(g_deleted, std::vector<HGDIOBJ>{font});
        EXPECT_EQ(hFont, font) << "the handle keeps its value";
        LOGFONTA lf;
        EXPECT_EQ(GetObjectA(font, sizeof lf, &lf), 0) << "the font is gone";
        EXPECT_EQ(TakeQuitCode(), 0);
        Scripted_SetHook(nullptr);
        // The handle now names a deleted object. Clearing it makes sure nothing uses it before the
        // next console is created.
        ForgetDeletedFont();
        EXPECT_TRUE(EngineBreaches().empty());
        DestroyConsole();
    }
}

// Neither message is WM_CLOSE itself. The default handling turns SC_CLOSE into WM_CLOSE, and Exit
// leads to the same close, so both must give one SAVE, one Stop and no second round.
TEST_F(MainWindow, ExitCommandAndFrameCloseRunTheCloseOnce) {
    const struct {
        const char *name;
        UINT msg;
        WPARAM wParam;
    } cases[] = {
        {"File > Exit", WM_COMMAND, MAKEWPARAM(IDM_EXIT, 0)},
        {"close button", WM_SYSCOMMAND, SC_CLOSE},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Open("init 1\nexec default 1\nstop 1\n"));
        bAutoSave = 1;
        g_boxes.clear();
        EXPECT_EQ(SendMessageA(hMainWnd, c.msg, c.wParam, 0), 0);
        EXPECT_EQ(EngineCalls(SCRIPTED_EXEC).size(), 1u);
        EXPECT_EQ(EngineCalls(SCRIPTED_STOP).size(), 1u);
        EXPECT_TRUE(g_boxes.empty()) << "no question to the user";
        EXPECT_FALSE(IsWindow(hMainWnd));
        EXPECT_EQ(TakeQuitCode(), 0);
        EXPECT_TRUE(EngineBreaches().empty());
        ForgetDeletedFont();
        DestroyConsole();
    }
}

// Each message is preceded by a state that only its handler would change, so a message that went
// to the default handling would be noticed.
TEST_F(MainWindow, EachHandledMessageReachesItsHandler) {
    ASSERT_TRUE(Open("init 1\nexec default 1\n"));

    nInpWndRatio = 30;
    EXPECT_EQ(SendMessageA(hMainWnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(700, 500)), 0);
    RECT r;
    GetWindowRect(hInpWnd, &r);
    MapWindowPoints(HWND_DESKTOP, hMainWnd, reinterpret_cast<POINT *>(&r), 2);
    // 30 percent of 500 is 150, so the input pane fills the lowest 150 rows and begins at row 350.
    EXPECT_EQ(r.top, 350);
    EXPECT_EQ(r.right - r.left, 700);
    EXPECT_EQ(r.bottom - r.top, 150);

    // The focus is first moved to another pane; the input window may already have had it, and then
    // the message would show no effect.
    SetFocus(hOutWnd);
    ASSERT_EQ(GetFocus(), hOutWnd);
    EXPECT_EQ(SendMessageA(hMainWnd, WM_SETFOCUS, 0, 0), 0);
    EXPECT_EQ(GetFocus(), hInpWnd);

    InvalidateRect(hMainWnd, nullptr, FALSE);
    // Confirms that there is an update region before WM_PAINT is sent. Without one the check after
    // it would succeed even if the handler did nothing.
    ASSERT_TRUE(GetUpdateRect(hMainWnd, nullptr, FALSE));
    EXPECT_EQ(SendMessageA(hMainWnd, WM_PAINT, 0, 0), 0);
    EXPECT_FALSE(GetUpdateRect(hMainWnd, nullptr, FALSE)) << "the paint handler validates";

    SetWindowTextA(hInpWnd, "GET a");
    EXPECT_EQ(SendMessageA(hMainWnd, WM_COMMAND, MAKEWPARAM(IDM_RUN, 0), 0), 0);
    const auto execs = EngineCalls(SCRIPTED_EXEC);
    ASSERT_EQ(execs.size(), 1u);
    EXPECT_STREQ(execs[0]->text, "GET a");
    EXPECT_EQ(WindowText(hInpWnd), "");

    EXPECT_TRUE(IsWindow(hMainWnd));
    EXPECT_TRUE(EngineCalls(SCRIPTED_STOP).empty());
}

// The default procedure is asked first to confirm the expected result, then the console must give
// the same one. AutoSave is on, so a close started by mistake would show as a SAVE. The text
// length of 6 is that of the title "KovAPI".
TEST_F(MainWindow, OtherMessagesTakeTheDefaultHandlingAndNeverClose) {
    ASSERT_TRUE(Open("init 1\nexec default 1\nstop 1\n"));
    bAutoSave = 1;
    const struct {
        const char *name;
        UINT msg;
        WPARAM wParam;
        LPARAM lParam;
        LRESULT result;
    } cases[] = {
        {"WM_QUERYENDSESSION", WM_QUERYENDSESSION, 0, 0, TRUE},
        {"WM_QUERYENDSESSION logoff", WM_QUERYENDSESSION, 0, static_cast<LPARAM>(ENDSESSION_LOGOFF), TRUE},
        {"WM_GETTEXTLENGTH", WM_GETTEXTLENGTH, 0, 0, 6},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the log for each case, so events left by one message are not blamed on the next.
        StartPlatformLog();
        EXPECT_EQ(DefWindowProcA(hMainWnd, c.msg, c.wParam, c.lParam), c.result);
        EXPECT_EQ(SendMessageA(hMainWnd, c.msg, c.wParam, c.lParam), c.result);
        EXPECT_TRUE(g_events.empty()) << "no engine call";
        EXPECT_TRUE(IsWindow(hMainWnd));
    }
    EXPECT_EQ(Scripted_CallCount(), 2) << "Version and Init alone: no SAVE, no Stop";
    EXPECT_EQ(WindowText(hMainWnd), "KovAPI");
}

TEST_F(MainWindow, FocusGoesToTheInputWindowOnActivation) {
    ASSERT_TRUE(Open("init 1\n"));
    SetFocus(hSideWnd);
    ASSERT_EQ(GetFocus(), hSideWnd);
    SetFocus(hMainWnd);
    EXPECT_EQ(GetFocus(), hInpWnd);

    // Away to another window and back: the focus does not return to the pane that had it.
    SetFocus(hOutWnd);
    // A top-level window of the same thread, so activation really moves away from the console and
    // back without a second process.
    HWND other = CreateWindowExA(0, "STATIC", "other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 200, 200,
                                 nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(other, nullptr);
    SetForegroundWindow(other);
    PumpMessages();
    EXPECT_EQ(GetForegroundWindow(), other);
    // The pane must have lost the focus here; otherwise the check after the return could not tell
    // a fresh assignment from a focus that never moved.
    EXPECT_NE(GetFocus(), hOutWnd);
    SetForegroundWindow(hMainWnd);
    PumpMessages();
    EXPECT_EQ(GetForegroundWindow(), hMainWnd);
    EXPECT_EQ(GetFocus(), hInpWnd);
    DestroyWindow(other);
}

// Minimising sends a size of 0 by 0, and the layout does its usual arithmetic with it. The side
// pane is 200 wide, so the output gets 0 - 200 = -200 as its width and the side pane starts at
// -200. Restoring must bring back a proper layout from these values.
TEST_F(MainWindow, MinimisingLaysThePanesOutAtZeroAndRestoringAgain) {
    ASSERT_TRUE(Open("init 1\n"));
    nInpWndRatio = 30;
    g_layout.clear();
    HHOOK hook = SetWindowsHookExA(WH_CALLWNDPROC, WatchSizeMessages, nullptr, GetCurrentThreadId());
    {
        // The substitute covers the minimising alone. The restored layout is measured from the
        // windows instead, because its exact size depends on the platform's frame.
        ImportPatch patch("user32.dll", "MoveWindow", reinterpret_cast<void *>(LogMoveWindow));
        g_realMoveWindow = reinterpret_cast<decltype(&MoveWindow)>(patch.original());
        ShowWindow(hMainWnd, SW_MINIMIZE);
        PumpMessages();
    }
    ASSERT_TRUE(IsIconic(hMainWnd));
    // The first 1 is the wParam of a minimised window. The order also counts: output, input, then
    // side pane, each with repainting requested.
    const std::vector<std::string> minimised = {
        "WM_SIZE 1 0 0",
        "MoveWindow output 0 0 -200 0 1",
        "MoveWindow input 0 0 0 0 1",
        "MoveWindow side -200 0 200 0 1",
    };
    EXPECT_EQ(g_layout, minimised);

    ShowWindow(hMainWnd, SW_RESTORE);
    PumpMessages();
    UnhookWindowsHookEx(hook);
    ASSERT_FALSE(IsIconic(hMainWnd));
    RECT client;
    GetClientRect(hMainWnd, &client);
    // The relations below describe a normal layout only if the client area is wider than the side
    // pane, since otherwise the output's width would again not be positive.
    ASSERT_GT(client.right, 200);
    ASSERT_GT(client.bottom, 0);
    const RECT out = PaneRect(hOutWnd), in = PaneRect(hInpWnd), side = PaneRect(hSideWnd);
    // Integer division rounds down, so a client height of 555 gives an input pane of 166. The
    // output and side panes take the rest, which is why both must end exactly where the input
    // begins.
    EXPECT_EQ(in.bottom - in.top, client.bottom * 30 / 100);
    EXPECT_EQ(in.bottom, client.bottom);
    EXPECT_EQ(in.right, client.right);
    EXPECT_EQ(out.left, 0);
    EXPECT_EQ(out.top, 0);
    EXPECT_EQ(out.right, side.left);
    EXPECT_EQ(out.bottom, in.top);
    EXPECT_EQ(side.right, client.right);
    EXPECT_EQ(side.right - side.left, 200);
    EXPECT_EQ(side.bottom, in.top);
}

} // namespace
