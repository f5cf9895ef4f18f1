// Large results in the console with the SQLite engine, under Wine: a SELECT of 1,000, 10,000 and
// 100,000 rows (.rows 0) from Ctrl+R until the last row is painted, beside
//   - one row per callback, as the engine did before it batched its lines: the engine's own Exec
//     with callbacks that only copy the lines, plus the console's appends of the same lines one
//     call each into an empty output window (only up to OLD_MAX rows: it is quadratic);
//   - the floor: the same text put into the empty output window by one EM_REPLACESEL;
//   - the engine's peak working set after each size, the engine alone (callbacks that drop the
//     lines), before any pane holds text.
//   bench_long REPEATS OLD_MAX
// The database long.db beside this program is made afresh and left there for the reference run of
// Debian's sqlite3 (scripts/bench.sh deletes it).
#include <windows.h>

#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "bench/bench_console.h"
#include "bench/bench_report.h"
#include "console/console_panes.h"
#include "engine/kovdbms.h"

namespace {

constexpr int kTableRows = 100000;
constexpr int kSizes[] = {1000, 10000, 100000};

std::vector<std::string> collectedOut;
std::vector<std::string> collectedSide;

// One call may hold many lines joined by CR LF: kept one line each, as one call per row would give.
void Split(std::vector<std::string> &lines, const char *text) {
    const std::string all(text);
    std::size_t from = 0;
    for (std::size_t at; (at = all.find("\r\n", from)) != std::string::npos; from = at + 2)
        lines.push_back(all.substr(from, at - from));
    lines.push_back(all.substr(from));
}

void __stdcall CollectOut(const char *line) {
    Split(collectedOut, line);
}

void __stdcall CollectSide(const char *line) {
    Split(collectedSide, line);
}

void __stdcall Drop(const char *) {}

std::string BesideThisProgram(const char *name) {
    char path[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string dir(path, n);
    dir.resize(dir.find_last_of('\\') + 1);
    return dir + name;
}

std::string Query(int rows) {
    return Format("SELECT * FROM items LIMIT %d;", rows);
}

double PeakMiB() {
    PROCESS_MEMORY_COUNTERS pmc = {};
    pmc.cb = sizeof pmc;
    GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof pmc);
    return static_cast<double>(pmc.PeakWorkingSetSize) / (1024.0 * 1024.0);
}

bool MakeDatabase(const std::string &path) {
    DeleteFileA(path.c_str());
    if (!KovDBMS_Init(nullptr, Drop, Drop, path.c_str()))
        return false;
    const bool ok =
        KovDBMS_Exec(nullptr, Format("CREATE TABLE items(id INTEGER PRIMARY KEY, name TEXT, qty "
                                     "INTEGER, price REAL, note TEXT);\nWITH RECURSIVE c(x) AS "
                                     "(SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < %d)\n"
                                     "INSERT INTO items SELECT x, printf('item %%06d', x), x * 7 "
                                     "%% 1000, x / 100.0,\n'the quick brown fox jumps' FROM c;\nSAVE",
                                     kTableRows)
                                  .c_str()) != 0;
    return KovDBMS_Stop(nullptr) != 0 && ok;
}

// The engine alone, sizes in rising order: its peak working set after each.
bool MeasurePeaks(const std::string &path, std::vector<double> &peaks) {
    if (!KovDBMS_Init(nullptr, Drop, Drop, path.c_str()) || !KovDBMS_Exec(nullptr, ".rows 0"))
        return false;
    bool ok = true;
    for (int rows : kSizes) {
        ok = KovDBMS_Exec(nullptr, Query(rows).c_str()) != 0 && ok;
        peaks.push_back(PeakMiB());
    }
    return KovDBMS_Stop(nullptr) != 0 && ok;
}

// The engine's Exec alone with the lines copied (the engine's share of one row per callback).
double EngineAlone(const std::string &path, int rows) {
    collectedOut.clear();
    collectedSide.clear();
    KovDBMS_Init(nullptr, CollectOut, CollectSide, path.c_str());
    KovDBMS_Exec(nullptr, ".rows 0");
    collectedOut.clear();
    collectedSide.clear();
    const double t0 = NowUs();
    KovDBMS_Exec(nullptr, Query(rows).c_str());
    const double t = NowUs() - t0;
    KovDBMS_Stop(nullptr);
    return t;
}

struct Figures {
    std::vector<double> batched, old, floor;
    std::size_t lines = 0;
};

bool Measure(const std::string &path, int repeats, int oldMax, std::vector<Figures> &f) {
    for (std::size_t k = 0; k < f.size(); ++k) {
        const int rows = kSizes[k];
        const int n = rows >= 100000 ? 1 : repeats;
        for (int r = 0; r < n; ++r) {
            // Batched, as the engine ships: from Ctrl+R until painted.
            if (!CreateBenchConsole(0, 0, 630, 980, path.c_str()))
                return false;
            SetWindowTextA(hInpWnd, ".rows 0");
            RunCommand();
            SetWindowTextA(hOutWnd, "");
            SetWindowTextA(hInpWnd, Query(rows).c_str());
            PaintNow();
            double t0 = NowUs();
            RunCommand();
            f[k].batched.push_back(PaintNow() - t0);
            if (GetWindowTextLengthA(hInpWnd) != 0 || SendMessageA(hOutWnd, EM_GETLINECOUNT, 0, 0) < rows)
                return false;
            // The floor: the same text by one EM_REPLACESEL into the empty pane.
            const int len = GetWindowTextLengthA(hOutWnd);
            std::string text(static_cast<std::size_t>(len) + 1, '\0');
            GetWindowTextA(hOutWnd, &text[0], len + 1);
            SetWindowTextA(hOutWnd, "");
            PaintNow();
            t0 = NowUs();
            SendMessageA(hOutWnd, EM_SETSEL, 0, 0);
            SendMessageA(hOutWnd, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
            f[k].floor.push_back(PaintNow() - t0);
            CloseBenchConsole();
            if (rows > oldMax)
                continue;
            // One row per callback: the engine's Exec alone, then the same lines one call each.
            const double engine = EngineAlone(path, rows);
            f[k].lines = collectedOut.size() + collectedSide.size();
            if (!CreateBenchConsole(0, 0, 630, 980, path.c_str()))
                return false;
            SetWindowTextA(hOutWnd, "");
            PaintNow();
            t0 = NowUs();
            for (const std::string &line : collectedOut)
                OutputCallback(line.c_str());
            for (const std::string &line : collectedSide)
                SideCallback(line.c_str());
            f[k].old.push_back(engine + PaintNow() - t0);
            CloseBenchConsole();
        }
    }
    return true;
}

std::string SizeName(int rows) {
    return Format("%dk", rows / 1000);
}

} // namespace

int main(int argc, char **argv) {
    const int repeats = argc > 1 ? std::atoi(argv[1]) : 3;
    const int oldMax = argc > 2 ? std::atoi(argv[2]) : 10000;
    if (repeats < 1) {
        std::fprintf(stderr, "usage: bench_long REPEATS OLD_MAX\n");
        return 2;
    }
    const std::string path = BesideThisProgram("long.db");
    std::vector<double> peaks;
    std::vector<Figures> f(std::size(kSizes));
    if (!MakeDatabase(path) || !MeasurePeaks(path, peaks) || !Measure(path, repeats, oldMax, f)) {
        std::fprintf(stderr, "bench_long: the console or the engine refused a step\n");
        return 1;
    }
    const char *theme = ThemeActive() ? "theme on" : "theme off";
    for (std::size_t k = 0; k < f.size(); ++k) {
        const int rows = kSizes[k];
        const double batched = Median(f[k].batched);
        const double floor = Median(f[k].floor);
        PrintDetail("%s, SELECT of %s rows: batched %s, floor %s, one row per callback %s (medians of %d)",
                    theme, SizeName(rows).c_str(), FormatDuration(batched).c_str(),
                    FormatDuration(floor).c_str(),
                    f[k].old.empty() ? "not run" : FormatDuration(Median(f[k].old)).c_str(),
                    static_cast<int>(f[k].batched.size()));
        if (!f[k].old.empty()) {
            const double old = Median(f[k].old);
            PrintRow(Format("SELECT of %s rows (.rows 0), %s: from Ctrl+R until painted, batched against one "
                            "row per callback",
                            SizeName(rows).c_str(), theme),
                     FormatDuration(batched), Format("one row per callback %s", FormatDuration(old).c_str()),
                     Format("%.1fx faster", old / batched),
                     rows == 10000 ? TargetText(">= 20x", old / batched >= 20) : "-");
        }
        PrintRow(Format("SELECT of %s rows (.rows 0), %s: from Ctrl+R until painted, against the floor (the "
                        "same text by one EM_REPLACESEL)",
                        SizeName(rows).c_str(), theme),
                 FormatDuration(batched), Format("floor %s", FormatDuration(floor).c_str()),
                 Format("%.2f", batched / floor),
                 rows == 100000 ? TargetText("<= 1.5", batched / floor <= 1.5) : "-");
    }
    PrintRow(Format("Engine's peak working set after a SELECT of 1k / 10k / 100k rows (.rows 0), %s", theme),
             Format("%.1f / %.1f / %.1f MiB", peaks[0], peaks[1], peaks[2]),
             "the engine alone, lines dropped", Format("%.2f", peaks[2] / peaks[0]),
             TargetText("flat (<= 1.2)", peaks[2] / peaks[0] <= 1.2));
    return 0;
}
