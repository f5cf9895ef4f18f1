// The output window: its cost per line against the platform's floor, one command's burst of lines,
// and its memory.
//   bench_panes append LINES REPEATS REWRITES
//     The pane is filled to LINES - 1000 lines, then the last 1,000 lines are appended one by one,
//     alternately in blocks through the console's OutputCallback and as the bare EM_SETSEL +
//     EM_REPLACESEL pair on an identical pane beside it. Then REWRITES lines are added to the
//     identical pane by fetching and setting its whole text, against the console's appends of the
//     same lines.
//   bench_panes burst LINES
//     One command whose engine writes LINES lines into an empty output window: how long until
//     RunCommand returns, and until the window has painted them.
//   bench_panes memory LINES
//     The peak working set of a console with LINES lines in its output window.
#include <windows.h>

#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/resource.h"
#include "bench/bench_console.h"
#include "bench/bench_report.h"
#include "console/console_panes.h"
#include "kovdbms/scripted/scripted_engine.h"

namespace {

constexpr int kTimedLines = 1000;
// The 1,000 timed lines make 100 blocks for each pane.
constexpr int kBlock = 10;
// The 58 characters of MakeLine plus CR LF; the length checks below rely on it.
constexpr int kLineBytes = 60;

HWND hFloorHost = nullptr;
HWND hFloorPane = nullptr;

// 100000 becomes "100k", while 1500 stays "1500".
std::string SizeName(int lines) {
    return lines % 1000 == 0 ? Format("%dk", lines / 1000) : Format("%d", lines);
}

const char *ThemeName() {
    return ThemeActive() ? "theme on" : "theme off";
}

// A top-level window like the console's, with one pane of the output window's class, styles, font,
// text limit and place, at the given position on the screen.
bool CreateFloorPane(int x, int y) {
    WNDCLASSA wc = {};
    wc.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
    // The default procedure adds no work of its own on the pane's notifications, and destroying
    // this window posts no quit message.
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = hInst;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    // With the console's menu and outer size, the client area matches the console's as well.
    wc.lpszMenuName = MAKEINTRESOURCEA(IDR_MAINMENU);
    wc.lpszClassName = "KovBenchFloor";
    RegisterClassA(&wc);
    RECT main;
    GetWindowRect(hMainWnd, &main);
    hFloorHost =
        CreateWindowExA(WS_EX_APPWINDOW, "KovBenchFloor", "floor", WS_OVERLAPPEDWINDOW, x, y,
                        main.right - main.left, main.bottom - main.top, nullptr, nullptr, hInst, nullptr);
    if (!hFloorHost)
        return false;
    RECT pane;
    GetWindowRect(hOutWnd, &pane);
    // GetWindowRect gives screen coordinates, but a child is placed in its parent's client
    // coordinates; the rectangle is converted as two points.
    MapWindowPoints(nullptr, hMainWnd, reinterpret_cast<POINT *>(&pane), 2);
    char className[32] = {};
    // Class and styles are read from the live output window, so the copy follows it when the
    // console's pane changes.
    GetClassNameA(hOutWnd, className, sizeof className);
    const DWORD style = static_cast<DWORD>(GetWindowLongA(hOutWnd, GWL_STYLE));
    const DWORD exStyle = static_cast<DWORD>(GetWindowLongA(hOutWnd, GWL_EXSTYLE));
    // For a child window the menu argument carries the control's identifier.
    hFloorPane =
        CreateWindowExA(exStyle, className, nullptr, style, pane.left, pane.top, pane.right - pane.left,
                        pane.bottom - pane.top, hFloorHost,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(GetDlgCtrlID(hOutWnd))), hInst, nullptr);
    if (!hFloorPane)
        return false;
    // The font handle is shared, not copied. RunAppend destroys this pane before it closes the
    // console, so the pane does not outlive the owner of the font.
    SendMessageA(hFloorPane, WM_SETFONT, static_cast<WPARAM>(SendMessageA(hOutWnd, WM_GETFONT, 0, 0)), TRUE);
    // Zero asks the edit control for its largest text limit; the query below compares what both
    // panes really got.
    SendMessageA(hFloorPane, EM_LIMITTEXT, 0, 0);
    ShowWindow(hFloorHost, SW_SHOW);
    PumpMessages();
    const LRESULT limitOut = SendMessageA(hOutWnd, EM_GETLIMITTEXT, 0, 0);
    const LRESULT limitFloor = SendMessageA(hFloorPane, EM_GETLIMITTEXT, 0, 0);
    RECT floorRect;
    GetWindowRect(hFloorPane, &floorRect);
    PrintDetail("panes: class %s, style 0x%08lX, ex-style 0x%08lX, %ldx%ld px, limit 0x%lX / 0x%lX, %s",
                className, style, exStyle, pane.right - pane.left, pane.bottom - pane.top,
                static_cast<long>(limitOut), static_cast<long>(limitFloor), ThemeName());
    // A different limit or size would make the ratio compare unlike panes, so RunAppend stops on
    // false.
    return limitOut == limitFloor && floorRect.right - floorRect.left == pane.right - pane.left &&
           floorRect.bottom - floorRect.top == pane.bottom - pane.top;
}

// The line is built before the clock starts, so the time covers the callback alone. The line goes
// in without CR LF; the length check in RunAppend counts on the callback adding those two bytes.
void AppendThroughConsole(int i, std::vector<double> &times) {
    char line[64];
    MakeLine(i, line);
    const double t0 = NowUs();
    OutputCallback(line);
    times.push_back(NowUs() - t0);
}

// The platform's floor: the two messages alone, with the end of the text known beforehand.
void AppendBare(int i, int &end, std::vector<double> &times) {
    char line[64];
    MakeLine(i, line);
    // Three bytes, since the terminating null goes along: CR at 58, LF at 59 and the null at 60 of
    // the 64.
    std::memcpy(line + 58, "\r\n", 3);
    const double t0 = NowUs();
    // Equal start and end give an empty selection behind the last character, so the next message
    // inserts and replaces nothing.
    SendMessageA(hFloorPane, EM_SETSEL, static_cast<WPARAM>(end), end);
    // FALSE keeps the insertion out of the undo buffer.
    SendMessageA(hFloorPane, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(line));
    times.push_back(NowUs() - t0);
    // Counted along by hand, so no length query enters the floor's time: after 99,000 lines the
    // end is 5,940,000, and one line later 5,940,060.
    end += kLineBytes;
}

// The naive way: fetch the whole text, add the line, set the whole text again.
void AppendByRewrite(int i, std::vector<double> &times) {
    char line[64];
    MakeLine(i, line);
    const double t0 = NowUs();
    // The clock already runs, because the length query, the allocation and both copies of the text
    // are part of what this way costs.
    const int len = GetWindowTextLengthA(hFloorPane);
    std::unique_ptr<char[]> text(new char[static_cast<std::size_t>(len) + kLineBytes + 1]);
    // The new line goes behind the characters really copied, since the length query may report
    // more than the text holds.
    const int got = GetWindowTextA(hFloorPane, text.get(), len + 1);
    std::memcpy(text.get() + got, line, 58);
    std::memcpy(text.get() + got + 58, "\r\n", 3);
    SetWindowTextA(hFloorPane, text.get());
    times.push_back(NowUs() - t0);
}

// What one text-length query of a pane costs, in the ANSI and the Unicode form.
void MeasureLengthQuery(HWND hPane, const char *size) {
    // With 101 samples each, the median is a measured value and not the mean of two.
    std::vector<double> a, w;
    for (int i = 0; i < 101; ++i) {
        double t0 = NowUs();
        GetWindowTextLengthA(hPane);
        a.push_back(NowUs() - t0);
        t0 = NowUs();
        GetWindowTextLengthW(hPane);
        w.push_back(NowUs() - t0);
    }
    PrintDetail(
        "length query at %s lines: GetWindowTextLengthA %.1f µs, GetWindowTextLengthW %.1f µs (medians)",
        size, Median(a), Median(w));
}

// Averages the newest values: with 10 rewrites, the last 10 of the 1,000 timed appends, which are
// the lines that the rewrite adds again.
double MeanOfLast(const std::vector<double> &times, int count) {
    return Mean(std::vector<double>(times.end() - count, times.end()));
}

int RunAppend(int lines, int repeats, int rewrites) {
    Scripted_Reset();
    // The console is 630 pixels wide and the floor window starts at 640, so neither covers the
    // other and both have their panes to paint.
    if (!CreateBenchConsole(0, 0, 630, 980) || !CreateFloorPane(640, 0)) {
        std::fprintf(stderr, "bench_panes: cannot create the panes\n");
        return 1;
    }
    // Main lets no value below 1,000 through, so this is not negative; at exactly 1,000 both panes
    // start empty.
    const int start = lines - kTimedLines;
    std::vector<double> consoleUs, floorUs, ratios, consoleTailUs;
    for (int r = 0; r < repeats; ++r) {
        FillPane(hOutWnd, start);
        FillPane(hFloorPane, start);
        PumpMessages();
        // Asked once per repeat, outside the timed spans; AppendBare moves it on from here.
        int floorEnd = GetWindowTextLengthA(hFloorPane);
        std::vector<double> c, f;
        // Blocks in the order console, floor, floor, console, ... so that neither always goes first.
        for (int b = 0; b < kTimedLines / kBlock; ++b) {
            // Both halves append the same line numbers, so the panes hold equal text again after
            // each pair of blocks.
            const int first = start + b * kBlock;
            for (int half = 0; half < 2; ++half) {
                // For b = 0 the first half is the console and the second the floor; for b = 1 the
                // first is the floor and the second the console.
                const bool console = (b % 2 == 0) == (half == 0);
                for (int i = first; i < first + kBlock; ++i) {
                    if (console)
                        AppendThroughConsole(i, c);
                    else
                        AppendBare(i, floorEnd, f);
                }
                // Pending paints and posted messages run here, between the timed appends, so one
                // pane's leftovers are not charged to the other.
                PumpMessages();
            }
        }
        // Proves that both ways stored the same amount: 100,000 lines must give 6,000,000
        // characters. A mismatch is reported, but the run goes on.
        const int outLen = GetWindowTextLengthA(hOutWnd);
        if (outLen != GetWindowTextLengthA(hFloorPane) || outLen != lines * kLineBytes)
            PrintDetail("warning: pane lengths differ: %d and %d", outLen, GetWindowTextLengthA(hFloorPane));
        consoleUs.push_back(Mean(c));
        floorUs.push_back(Mean(f));
        // The ratio is taken within one repeat, where both panes met the same conditions; the row
        // shows the median of these ratios, which may differ from the ratio of the two medians
        // beside it.
        ratios.push_back(Mean(c) / Mean(f));
        if (rewrites > 0)
            consoleTailUs.push_back(MeanOfLast(c, rewrites));
        PrintDetail(
            "append %s lines, repeat %d: console %.1f µs/line, floor %.1f µs/line, ratio %.4f (medians "
            "%.1f / %.1f µs)",
            SizeName(lines).c_str(), r + 1, Mean(c), Mean(f), Mean(c) / Mean(f), Median(c), Median(f));
    }
    MeasureLengthQuery(hOutWnd, SizeName(lines).c_str());
    const double ratio = Median(ratios);
    PrintRow(Format("Append at %s lines (%s), per line: console vs bare EM_SETSEL + EM_REPLACESEL",
                    SizeName(lines).c_str(), ThemeName()),
             FormatDuration(Median(consoleUs)), FormatDuration(Median(floorUs)), Format("%.3f", ratio),
             TargetText("<= 1.02", ratio <= 1.02));

    // Compares equal work: the console's figure covers its last appends, and the rewrites add
    // those same lines at the same pane sizes.
    if (rewrites > 0) {
        // The same last lines again, on the identical pane, by whole-text rewrite.
        FillPane(hFloorPane, lines - rewrites);
        PumpMessages();
        std::vector<double> w;
        for (int i = lines - rewrites; i < lines; ++i) {
            AppendByRewrite(i, w);
            PumpMessages();
        }
        if (GetWindowTextLengthA(hFloorPane) != lines * kLineBytes)
            PrintDetail("warning: rewritten pane holds %d bytes", GetWindowTextLengthA(hFloorPane));
        const double console = Median(consoleTailUs);
        PrintDetail(
            "rewrite %s lines: %d lines, %.1f µs/line (median %.1f µs); console over the same lines %.1f "
            "µs/line",
            SizeName(lines).c_str(), rewrites, Mean(w), Median(w), console);
        PrintRow(
            Format("Whole-text rewrite at %s lines (%s), per line over the last %d, vs the console's appends "
                   "of the same lines",
                   SizeName(lines).c_str(), ThemeName(), rewrites),
            FormatDuration(Mean(w)), FormatDuration(console), Format("%.1f", Mean(w) / console), "-");
    }
    // The floor window does not belong to the console, so closing the console would leave it open.
    DestroyWindow(hFloorHost);
    CloseBenchConsole();
    return 0;
}

int RunBurst(int lines) {
    Scripted_Reset();
    if (!CreateBenchConsole(0, 0, 630, 980)) {
        std::fprintf(stderr, "bench_panes: cannot create the console\n");
        return 1;
    }
    // The script is one "exec 1" line followed by an "out" line for each line of output. It is
    // built and loaded before the clock starts, so its cost stays out of the result.
    std::string script = "exec 1\n";
    char line[64];
    for (int i = 0; i < lines; ++i) {
        MakeLine(i, line);
        script += "out ";
        script += line;
        script += "\n";
    }
    Scripted_LoadScript(script.c_str());
    // Removes the greeting, so that the pane must hold exactly 60 bytes for each line afterwards.
    SetWindowTextA(hOutWnd, "");
    // RunCommand takes its command from the input window; the lines that come back are those of
    // the script.
    SetWindowTextA(hInpWnd, "LIST");
    PumpMessages();
    const double t0 = NowUs();
    RunCommand();
    // Splits the total: up to here the command ran and its lines went into the pane, and what
    // follows is the painting still due.
    const double t1 = NowUs();
    // Paints what is already invalid without invalidating more, so the time holds no repaint that
    // the burst did not cause.
    RedrawWindow(hMainWnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    PumpMessages();
    const double t2 = NowUs();
    if (GetWindowTextLengthA(hOutWnd) != lines * kLineBytes)
        PrintDetail("warning: the output window holds %d bytes", GetWindowTextLengthA(hOutWnd));
    PrintDetail("burst of %s lines (%s): RunCommand %.2f s, painted %.2f s later", SizeName(lines).c_str(),
                ThemeName(), (t1 - t0) / 1e6, (t2 - t1) / 1e6);
    PrintRow(Format("One command writing %s lines into the empty output window (%s): until shown",
                    SizeName(lines).c_str(), ThemeName()),
             FormatDuration(t2 - t0), Format("%s per line", FormatDuration((t2 - t0) / lines).c_str()), "-",
             "-");
    CloseBenchConsole();
    return 0;
}

PROCESS_MEMORY_COUNTERS MemoryCounters() {
    // Zeroed first, so a query that fails reports zeros instead of stray values.
    PROCESS_MEMORY_COUNTERS pmc = {};
    pmc.cb = sizeof pmc;
    GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof pmc);
    return pmc;
}

double MiB(std::size_t bytes) {
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

int RunMemory(int lines) {
    Scripted_Reset();
    if (!CreateBenchConsole(0, 0, 630, 980)) {
        std::fprintf(stderr, "bench_panes: cannot create the console\n");
        return 1;
    }
    // The baseline is taken with the window shown and the greeting in the pane, before any line is
    // made.
    const PROCESS_MEMORY_COUNTERS empty = MemoryCounters();
    // The greeting stays; the lines follow it, the last thousand through the console's callback.
    const int start = lines - kTimedLines;
    std::string chunk;
    char line[64];
    for (int i = 0; i < start; ++i) {
        MakeLine(i, line);
        chunk += line;
        chunk += "\r\n";
        // Sends a chunk at 300,000 bytes or at the last line: 99,000 lines go in as 19 chunks of
        // 5,000 and one of 4,000. Chunks keep the benchmark's own buffer small beside the pane's
        // text, so it adds little to the peak being measured.
        if (chunk.size() >= 5000 * kLineBytes || i + 1 == start) {
            const int end = GetWindowTextLengthA(hOutWnd);
            SendMessageA(hOutWnd, EM_SETSEL, static_cast<WPARAM>(end), end);
            SendMessageA(hOutWnd, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(chunk.c_str()));
            chunk.clear();
        }
    }
    for (int i = start; i < lines; ++i) {
        MakeLine(i, line);
        OutputCallback(line);
    }
    PumpMessages();
    const PROCESS_MEMORY_COUNTERS full = MemoryCounters();
    // Includes the greeting, so it is somewhat more than 60 bytes for each line.
    const std::size_t text = static_cast<std::size_t>(GetWindowTextLengthA(hOutWnd));
    PrintDetail(
        "memory: empty console: working set %.1f MiB, peak %.1f MiB; with %s lines: working set %.1f MiB, "
        "peak %.1f MiB; pane text %.2f MiB",
        MiB(empty.WorkingSetSize), MiB(empty.PeakWorkingSetSize), SizeName(lines).c_str(),
        MiB(full.WorkingSetSize), MiB(full.PeakWorkingSetSize), MiB(text));
    PrintRow(Format("Peak working set with %s lines in the output window, vs the pane text",
                    SizeName(lines).c_str()),
             Format("%.1f MiB", MiB(full.PeakWorkingSetSize)), Format("%.2f MiB", MiB(text)),
             Format("%.1f", static_cast<double>(full.PeakWorkingSetSize) / static_cast<double>(text)), "-");
    // A peak never falls while the process lives, so the difference cannot drop below zero. Memory
    // that fits under the earlier peak does not show up in it.
    const std::size_t growth = full.PeakWorkingSetSize - empty.PeakWorkingSetSize;
    PrintRow(Format("Peak working set growth from the empty console to %s lines, vs the pane text",
                    SizeName(lines).c_str()),
             Format("%.1f MiB (from %.1f MiB)", MiB(growth), MiB(empty.PeakWorkingSetSize)),
             Format("%.2f MiB", MiB(text)),
             Format("%.1f", static_cast<double>(growth) / static_cast<double>(text)), "-");
    CloseBenchConsole();
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    // At least 1,000 lines are required because that many are timed and the rest is filled in
    // beforehand; "append 500 3 0" therefore ends in the usage message.
    if (mode == "append" && argc == 5 && std::atoi(argv[2]) >= kTimedLines)
        return RunAppend(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
    if (mode == "burst" && argc == 3)
        return RunBurst(std::atoi(argv[2]));
    // The same minimum holds here, as the last 1,000 lines go through the callback.
    if (mode == "memory" && argc == 3 && std::atoi(argv[2]) >= kTimedLines)
        return RunMemory(std::atoi(argv[2]));
    std::fprintf(stderr, "usage: bench_panes append LINES REPEATS REWRITES | burst LINES | memory LINES\n");
    // A wrong call gives 2, while a console or pane that could not be made gives 1.
    return 2;
}
