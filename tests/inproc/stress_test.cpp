// Stress through the scripted engine: many and long lines, panes running full, lines written in
// every kind of engine call, huge and odd commands, and a long run of commands.
// KOV_STRESS_LINES sets the lines per pane of the interleaved run (default 5000, about 15 s under
// Wine; appending is quadratic in Wine's edit control, so 100000 takes over half an hour:
// `bash scripts/fuzz.sh --stress` runs that).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/app_state.h"
#include "app/resource.h"
#include "tests/inproc/harness.h"

namespace {

const char kGreeting[] = "\r\nWelcome to KOV API interface!\r\nKovAPI DBMS Version 4.10.00\r\n";

// What the engine does during a call, on top of its script; set by each test.
std::function<void(int kind, const char *text, EngineLineCallback out, EngineLineCallback side)> g_duringCall;

void __stdcall DuringCall(int kind, const char *text, EngineLineCallback out, EngineLineCallback side) {
    if (g_duringCall) {
        g_duringCall(kind, text, out, side);
    }
}

int LinesPerPane() {
    const char *value = std::getenv("KOV_STRESS_LINES");
    const int n = value ? std::atoi(value) : 0;
    return n > 0 ? n : 5000;
}

// Equal texts, or where they first differ: a dump of megabytes would say nothing.
testing::AssertionResult SameText(const std::string &actual, const std::string &expected) {
    if (actual == expected) {
        return testing::AssertionSuccess();
    }
    std::size_t i = 0;
    while (i < actual.size() && i < expected.size() && actual[i] == expected[i]) {
        ++i;
    }
    auto around = [i](const std::string &s) {
        const std::size_t from = i < 20 ? 0 : i - 20;
        return testing::PrintToString(s.substr(from, 60));
    };
    return testing::AssertionFailure()
           << "lengths " << actual.size() << " and " << expected.size() << ", first difference at byte " << i
           << ": actual " << around(actual) << ", expected " << around(expected);
}

std::string Numbered(const char *what, int i) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%s %06d ", what, i);
    return buf;
}

class Stress : public ConsoleTest {
  protected:
    void TearDown() override {
        g_duringCall = nullptr;
        ConsoleTest::TearDown();
    }
    // The console with the test's hook in place of the harness's.
    void Start(const char *script, bool show = true) {
        ASSERT_NE(CreateConsole(script, "", show), nullptr);
        Scripted_SetHook(DuringCall);
        ASSERT_EQ(WindowText(hOutWnd), kGreeting);
    }
    // File > Run (code 0) or Ctrl+R (code 1).
    static void Run(WORD code = 0) {
        SendMessageA(hMainWnd, WM_COMMAND, MAKEWPARAM(IDM_RUN, code), 0);
    }
    static void RunText(const std::string &command) {
        SetWindowTextA(hInpWnd, command.c_str());
        Run();
    }
};

TEST_F(Stress, InterleavedLinesReachTheirPanesInOrder) {
    ASSERT_NO_FATAL_FAILURE(Start("exec 1"));
    const int n = LinesPerPane();
    std::string sentOut = kGreeting, sentSide;
    g_duringCall = [&](int, const char *, EngineLineCallback out, EngineLineCallback side) {
        for (int i = 0; i < n; ++i) {
            // Lengths vary, and some lines are empty.
            const std::string o = i % 97 == 0 ? "" : Numbered("out", i) + std::string(i % 41, 'o');
            const std::string s = i % 89 == 0 ? "" : Numbered("side", i) + std::string(i % 13, 's');
            out(o.c_str());
            side(s.c_str());
            sentOut += o + "\r\n";
            sentSide += s + "\r\n";
        }
    };
    RunText("LIST ALL");
    EXPECT_TRUE(SameText(WindowText(hOutWnd), sentOut)) << n << " lines per pane";
    EXPECT_TRUE(SameText(WindowText(hSideWnd), sentSide)) << n << " lines per pane";
    EXPECT_EQ(g_beeps, 0);
    EXPECT_EQ(WindowText(hInpWnd), "");
}

TEST_F(Stress, TenMebibyteLine) {
    // Hidden: the insert takes seconds under Wine and the first repaint as long again.
    ASSERT_NO_FATAL_FAILURE(Start("exec 1", false));
    std::string line(10u << 20, ' ');
    for (std::size_t i = 0; i < line.size(); ++i) {
        line[i] = static_cast<char>(0x21 + (i * 7 + i / 4096) % 94);
    }
    g_duringCall = [&](int, const char *, EngineLineCallback out, EngineLineCallback) { out(line.c_str()); };
    RunText("DUMP");
    EXPECT_TRUE(SameText(WindowText(hOutWnd), kGreeting + line + "\r\n"));
    EXPECT_EQ(g_beeps, 0) << "the pane's limit is the platform's largest";
}

TEST_F(Stress, EveryByteValueAndLineBreaksInsideLines) {
    ASSERT_NO_FATAL_FAILURE(Start("exec 1"));
    std::string everyByte;
    for (int b = 0x01; b <= 0xFF; ++b) {
        everyByte += static_cast<char>(b);
    }
    const std::vector<std::string> lines = {everyByte, "a\rb", "c\nd", "e\r\nf", "\r",
                                            "\n",      "\r\n", "",     "\n\r"};
    std::string sentOut = kGreeting, sentSide;
    g_duringCall = [&](int, const char *, EngineLineCallback out, EngineLineCallback side) {
        for (const std::string &l : lines) {
            out(l.c_str());
            side(l.c_str());
            sentOut += l + "\r\n";
            sentSide += l + "\r\n";
        }
    };
    RunText("BYTES");
    EXPECT_TRUE(SameText(WindowText(hOutWnd), sentOut));
    EXPECT_TRUE(SameText(WindowText(hSideWnd), sentSide));
}

// Appends lines to a pane with a small limit and follows, line by line, what the pane holds: a line
// that fits is appended; one that does not beeps once, and then the pane has been emptied (the
// output window) or has kept its text (the others). What it shows of the line that ran it full is
// the edit control's affair: at most a part of that line, from its start.
struct FullPaneRun {
    FullPaneRun(std::size_t limitBytes, std::string text) : limit(limitBytes), model(std::move(text)) {}
    std::size_t limit;
    std::string model;
    int overflows = 0;
    std::vector<std::string> failures;

    void Append(HWND hPane, EngineLineCallback write, const std::string &line, bool emptied) {
        const int beepsBefore = g_beeps;
        write(line.c_str());
        const std::string shown = WindowText(hPane);
        const std::string added = line + "\r\n";
        if (model.size() + added.size() <= limit) {
            model += added;
            if (g_beeps != beepsBefore || shown != model) {
                failures.push_back("line that fits: " + line);
            }
            return;
        }
        ++overflows;
        const std::string kept = emptied ? std::string() : model;
        const bool partOfLine = shown.size() >= kept.size() && shown.compare(0, kept.size(), kept) == 0 &&
                                shown.size() - kept.size() < added.size() &&
                                added.compare(0, shown.size() - kept.size(), shown, kept.size()) == 0;
        if (g_beeps != beepsBefore + 1 || !partOfLine || shown.size() > limit) {
            failures.push_back("line that ran the pane full: " + line + "; pane holds " +
                               testing::PrintToString(shown));
        }
        model = shown;
    }
};

TEST_F(Stress, OutputWindowRunningFullIsEmptiedAndGoesOnAtItsTop) {
    ASSERT_NO_FATAL_FAILURE(Start("exec 1"));
    FullPaneRun run{1000, kGreeting};
    SendMessageA(hOutWnd, EM_LIMITTEXT, run.limit, 0);
    std::string afterLastEmptying;
    g_duringCall = [&](int, const char *, EngineLineCallback out, EngineLineCallback) {
        for (int i = 0; i < 400; ++i) {
            const std::string line = Numbered("out", i) + std::string(i % 29, '=');
            const int before = run.overflows;
            run.Append(hOutWnd, out, line, true);
            if (run.overflows != before) {
                afterLastEmptying.clear();
            } else {
                afterLastEmptying += line + "\r\n";
            }
        }
    };
    RunText("FILL");
    EXPECT_TRUE(run.failures.empty()) << run.failures.size() << " lines, the first: " << run.failures[0];
    EXPECT_GE(run.overflows, 10);
    EXPECT_EQ(g_beeps, run.overflows) << "one beep each time the pane runs full";
    const std::string shown = WindowText(hOutWnd);
    EXPECT_TRUE(SameText(shown, run.model));
    ASSERT_GE(shown.size(), afterLastEmptying.size());
    EXPECT_TRUE(SameText(shown.substr(shown.size() - afterLastEmptying.size()), afterLastEmptying))
        << "every line after the last emptying is there";
    EXPECT_EQ(WindowText(hSideWnd), "");
}

TEST_F(Stress, SideWindowRunningFullKeepsItsText) {
    ASSERT_NO_FATAL_FAILURE(Start("exec 1"));
    FullPaneRun run{600, ""};
    SendMessageA(hSideWnd, EM_LIMITTEXT, run.limit, 0);
    std::string fitted; // the lines before the pane first ran full
    g_duringCall = [&](int, const char *, EngineLineCallback, EngineLineCallback side) {
        for (int i = 0; i < 100; ++i) {
            run.Append(hSideWnd, side, Numbered("side", i) + std::string(i % 7, '-'), false);
            if (run.overflows == 0) {
                fitted = run.model;
            }
        }
    };
    RunText("FILL");
    EXPECT_TRUE(run.failures.empty()) << run.failures.size() << " lines, the first: " << run.failures[0];
    EXPECT_GE(run.overflows, 50);
    EXPECT_EQ(g_beeps, run.overflows) << "each line that does not fit beeps again";
    const std::string shown = WindowText(hSideWnd);
    EXPECT_TRUE(SameText(shown, run.model));
    EXPECT_FALSE(fitted.empty());
    EXPECT_EQ(shown.compare(0, fitted.size(), fitted), 0) << "the side window is never emptied";
    EXPECT_EQ(WindowText(hOutWnd), kGreeting);
}

TEST_F(Stress, InputWindowRunningFullBeepsAndKeepsItsText) {
    ASSERT_NO_FATAL_FAILURE(Start("exec 1"));
    SendMessageA(hInpWnd, EM_LIMITTEXT, 16, 0);
    SetWindowTextA(hInpWnd, "SELECT");
    std::string expected = "SELECT";
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        SendMessageA(hInpWnd, EM_SETSEL, 0x7FFF, 0x7FFF);
        SendMessageA(hInpWnd, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>("0123456789abcdef"));
        EXPECT_EQ(g_beeps, round);
        const std::string shown = WindowText(hInpWnd);
        EXPECT_LE(shown.size(), 16u);
        EXPECT_EQ(shown.compare(0, expected.size(), expected), 0) << "kept: " << shown;
        EXPECT_EQ(std::string("SELECT0123456789abcdef").compare(0, shown.size(), shown), 0) << shown;
        expected = shown;
    }
    EXPECT_EQ(WindowText(hOutWnd), kGreeting);
    EXPECT_EQ(WindowText(hSideWnd), "");
    EXPECT_TRUE(EngineCalls(SCRIPTED_EXEC).empty());
}

TEST_F(Stress, LinesDuringInitEveryExecSaveAndStop) {
    const int perCall = 60;
    std::string script = "init 1\n";
    std::string sentOut, sentSide;
    for (int i = 0; i < perCall; ++i) {
        script += "out " + Numbered("init out", i) + "\nside " + Numbered("init side", i) + "\n";
        sentOut += Numbered("init out", i) + "\r\n";
        sentSide += Numbered("init side", i) + "\r\n";
    }
    sentOut += kGreeting;
    ASSERT_NE(CreateConsole(script.c_str()), nullptr);
    Scripted_SetHook(DuringCall);
    EXPECT_TRUE(SameText(WindowText(hOutWnd), sentOut)) << "lines of the start stand before the greeting";
    EXPECT_TRUE(SameText(WindowText(hSideWnd), sentSide));

    std::string outAtStop, sideAtStop;
    g_duringCall = [&](int kind, const char *text, EngineLineCallback out, EngineLineCallback side) {
        const std::string call = kind == SCRIPTED_STOP ? "stop" : text;
        for (int i = 0; i < perCall; ++i) {
            const std::string o = Numbered((call + " out").c_str(), i);
            const std::string s = Numbered((call + " side").c_str(), i);
            out(o.c_str());
            side(s.c_str());
            sentOut += o + "\r\n";
            sentSide += s + "\r\n";
        }
        if (kind == SCRIPTED_STOP) {
            outAtStop = WindowText(hOutWnd);
            sideAtStop = WindowText(hSideWnd);
        }
    };
    const std::vector<std::string> commands = {"FIRST", "SECOND", "THIRD"};
    for (const std::string &c : commands) {
        RunText(c);
        EXPECT_TRUE(SameText(WindowText(hOutWnd), sentOut)) << c;
        EXPECT_TRUE(SameText(WindowText(hSideWnd), sentSide)) << c;
    }
    bAutoSave = 1;
    SendMessageA(hMainWnd, WM_CLOSE, 0, 0);
    hFont = nullptr; // deleted by the close
    EXPECT_FALSE(IsWindow(hMainWnd));
    EXPECT_TRUE(SameText(outAtStop, sentOut)) << "the panes hold every line while the engine stops";
    EXPECT_TRUE(SameText(sideAtStop, sentSide));
    std::vector<std::string> execs;
    for (const ScriptedCall *c : EngineCalls(SCRIPTED_EXEC)) {
        execs.push_back(c->text);
    }
    EXPECT_EQ(execs, (std::vector<std::string>{"FIRST", "SECOND", "THIRD", "SAVE"}));
    EXPECT_EQ(EngineCalls(SCRIPTED_STOP).size(), 1u);
    EXPECT_EQ(g_beeps, 0);
    EXPECT_TRUE(EngineBreaches().empty());
}

TEST_F(Stress, HugeAndOddCommands) {
    ASSERT_NO_FATAL_FAILURE(Start("exec default 1"));
    // 1 MiB typed as lines: the engine receives it with LF alone.
    std::string typed, sent;
    for (int i = 0; typed.size() < (1u << 20); ++i) {
        const std::string row = Numbered("row", i) + std::string(i % 50, 'c');
        typed += row + "\r\n";
        sent += row + "\n";
    }
    RunText(typed);
    auto execs = EngineCalls(SCRIPTED_EXEC);
    ASSERT_EQ(execs.size(), 1u);
    EXPECT_EQ(execs[0]->textLength, static_cast<int>(sent.size()));
    EXPECT_TRUE(SameText(execs[0]->text, sent));
    EXPECT_EQ(WindowText(hInpWnd), "") << "accepted";
    EXPECT_EQ(GetFocus(), hInpWnd);

    // 1 MiB of white space only: no engine call, no sign, the text and the focus stay.
    // Rows of spaces with the other white bytes in each (tabs and control bytes cost Wine's edit
    // control far more than spaces), ended by CR LF, CR or LF.
    std::string blank;
    const char *const breaks[] = {"\r\n", "\r", "\n"};
    for (int i = 0; blank.size() < (1u << 20); ++i) {
        blank += std::string(30, ' ') + "\t\v\f" + std::string(30, ' ') + breaks[i % 3];
    }
    SetWindowTextA(hInpWnd, blank.c_str());
    SetFocus(hOutWnd);
    Run();
    EXPECT_EQ(EngineCalls(SCRIPTED_EXEC).size(), 1u);
    EXPECT_EQ(g_beeps, 0);
    EXPECT_TRUE(SameText(WindowText(hInpWnd), blank));
    EXPECT_EQ(GetFocus(), hOutWnd);

    // Carriage returns around one byte: the engine receives the byte alone.
    const std::string crs(5000, '\r');
    for (const char *one : {"x", "\xA0"}) {
        RunText(crs + one + crs);
        execs = EngineCalls(SCRIPTED_EXEC);
        ASSERT_FALSE(execs.empty());
        EXPECT_EQ(std::string(execs.back()->text), one);
        EXPECT_EQ(WindowText(hInpWnd), "");
    }
    EXPECT_EQ(EngineCalls(SCRIPTED_EXEC).size(), 3u);
}

TEST_F(Stress, ThousandCommandsAlternatelyAcceptedAndRefused) {
    std::string script;
    for (int i = 0; i < 500; ++i) {
        script += "exec 1\nexec 0\n";
    }
    ASSERT_NO_FATAL_FAILURE(Start(script.c_str()));
    const HWND elsewhere[] = {hOutWnd, hSideWnd, hInpWnd};
    for (int i = 0; i < 1000; ++i) {
        const std::string command = Numbered("GET", i) + "\r\nAND " + std::to_string(i);
        SetWindowTextA(hInpWnd, command.c_str());
        SetFocus(elsewhere[i % 3]);
        Run(static_cast<WORD>(i / 2 % 2)); // menu and accelerator alike
        const bool accepted = i % 2 == 0;
        ASSERT_EQ(WindowText(hInpWnd), accepted ? "" : command) << "command " << i;
        ASSERT_EQ(GetFocus(), hInpWnd) << "command " << i;
        ASSERT_TRUE(IsWindowEnabled(hMainWnd)) << "command " << i;
        const auto execs = EngineCalls(SCRIPTED_EXEC);
        ASSERT_EQ(execs.size(), static_cast<std::size_t>(i) + 1);
        ASSERT_EQ(std::string(execs.back()->text), Numbered("GET", i) + "\nAND " + std::to_string(i));
        ASSERT_EQ(execs.back()->result, accepted ? 1 : 0);
        ASSERT_EQ(g_beeps, (i + 1) / 2) << "one beep per refused command";
    }
    EXPECT_TRUE(EngineBreaches().empty());
}

} // namespace
