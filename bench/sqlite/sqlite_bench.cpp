// A SELECT shown in the console with the SQLite engine that ships, under Wine: how long until 1,000
// and 10,000 rows are in the output window and painted, and the two shares of that time, each
// measured alone on the same rows: the engine's Exec (with line callbacks that only copy the lines)
// and the console's appends of those lines into an empty output window.
//   bench_sqlite REPEATS
// The database, bench.db beside this program, is made afresh with 10,000 rows of about 60 bytes
// a line; the program sits beside the engine's kovdbms.dll.
#include <windows.h>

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

constexpr int kTableRows = 10000;
constexpr int kSizes[] = {1000, 10000};

std::vector<std::string> collectedOut;
std::vector<std::string> collectedSide;

void __stdcall CollectOut(const char *line) {
    collectedOut.emplace_back(line);
}

void __stdcall CollectSide(const char *line) {
    collectedSide.emplace_back(line);
}

std::string DatabasePath() {
    char path[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string dir(path, n);
    dir.resize(dir.find_last_of('\\') + 1);
    return dir + "bench.db";
}

// A command typed into the input window and run; true when the engine accepted it.
bool Submit(const char *command) {
    SetWindowTextA(hInpWnd, command);
    RunCommand();
    PumpMessages();
    return GetWindowTextLengthA(hInpWnd) == 0;
}

std::string Query(int rows) {
    return Format("SELECT * FROM items LIMIT %d;", rows);
}

struct Timings {
    std::vector<double> whole, engine, appends;
    std::size_t lines = 0;
};

bool MakeDatabase(const std::string &path) {
    DeleteFileA(path.c_str());
    if (!CreateBenchConsole(0, 0, 630, 980, path.c_str()))
        return false;
    const bool ok =
        Submit(Format("CREATE TABLE items(id INTEGER PRIMARY KEY, name TEXT, qty INTEGER, price REAL, note "
                      "TEXT);\nWITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < %d)\n"
                      "INSERT INTO items SELECT x, printf('item %%05d', x), x * 7 %% 1000, x / 100.0,\n"
                      "'the quick brown fox jumps' FROM c;\nSAVE",
                      kTableRows)
                   .c_str());
    CloseBenchConsole();
    return ok;
}

// The whole: from Ctrl+R until the output window has painted the rows.
bool MeasureWhole(const std::string &path, int repeats, std::vector<Timings> &t) {
    if (!CreateBenchConsole(0, 0, 630, 980, path.c_str()) || !Submit(".rows 0"))
        return false;
    bool ok = true;
    for (std::size_t k = 0; k < t.size(); ++k) {
        for (int r = 0; r < repeats; ++r) {
            SetWindowTextA(hOutWnd, "");
            SetWindowTextA(hInpWnd, Query(kSizes[k]).c_str());
            PaintNow();
            const double t0 = NowUs();
            RunCommand();
            const double t1 = PaintNow();
            t[k].whole.push_back(t1 - t0);
            ok = ok && GetWindowTextLengthA(hInpWnd) == 0 &&
                 SendMessageA(hOutWnd, EM_GETLINECOUNT, 0, 0) > kSizes[k];
        }
    }
    CloseBenchConsole();
    return ok;
}

// The engine alone through its entry points, the lines only copied; keeps the lines of each size.
bool MeasureEngine(const std::string &path, int repeats, std::vector<Timings> &t,
                   std::vector<std::vector<std::string>> &out, std::vector<std::vector<std::string>> &side) {
    if (!KovDBMS_Init(nullptr, CollectOut, CollectSide, path.c_str()) || !KovDBMS_Exec(nullptr, ".rows 0"))
        return false;
    bool ok = true;
    for (std::size_t k = 0; k < t.size(); ++k) {
        const std::string query = Query(kSizes[k]);
        for (int r = 0; r < repeats; ++r) {
            collectedOut.clear();
            collectedSide.clear();
            const double t0 = NowUs();
            ok = KovDBMS_Exec(nullptr, query.c_str()) != 0 && ok;
            t[k].engine.push_back(NowUs() - t0);
        }
        t[k].lines = collectedOut.size() + collectedSide.size();
        out[k] = collectedOut;
        side[k] = collectedSide;
    }
    return KovDBMS_Stop(nullptr) != 0 && ok;
}

// The console's share: the same lines through its callbacks into an empty output window, painted.
bool MeasureAppends(const std::string &path, int repeats, std::vector<Timings> &t,
                    const std::vector<std::vector<std::string>> &out,
                    const std::vector<std::vector<std::string>> &side) {
    if (!CreateBenchConsole(0, 0, 630, 980, path.c_str()))
        return false;
    for (std::size_t k = 0; k < t.size(); ++k) {
        for (int r = 0; r < repeats; ++r) {
            SetWindowTextA(hOutWnd, "");
            PaintNow();
            const double t0 = NowUs();
            for (const std::string &line : out[k])
                OutputCallback(line.c_str());
            for (const std::string &line : side[k])
                SideCallback(line.c_str());
            t[k].appends.push_back(PaintNow() - t0);
        }
    }
    CloseBenchConsole();
    return true;
}

std::string SizeName(int rows) {
    return Format("%dk", rows / 1000);
}

} // namespace

int main(int argc, char **argv) {
    const int repeats = argc > 1 ? std::atoi(argv[1]) : 3;
    if (repeats < 1) {
        std::fprintf(stderr, "usage: bench_sqlite REPEATS\n");
        return 2;
    }
    const std::string path = DatabasePath();
    std::vector<Timings> t(std::size(kSizes));
    std::vector<std::vector<std::string>> out(t.size()), side(t.size());
    if (!MakeDatabase(path) || !MeasureWhole(path, repeats, t) ||
        !MeasureEngine(path, repeats, t, out, side) || !MeasureAppends(path, repeats, t, out, side)) {
        std::fprintf(stderr, "bench_sqlite: the console or the engine refused a step\n");
        return 1;
    }
    DeleteFileA(path.c_str());
    for (std::size_t k = 0; k < t.size(); ++k) {
        const int rows = kSizes[k];
        const double whole = Median(t[k].whole);
        const double engine = Median(t[k].engine);
        const double appends = Median(t[k].appends);
        PrintDetail("SELECT of %s rows, %d lines, medians of %d: whole %s, engine alone %s, appends alone %s",
                    SizeName(rows).c_str(), static_cast<int>(t[k].lines), repeats,
                    FormatDuration(whole).c_str(), FormatDuration(engine).c_str(),
                    FormatDuration(appends).c_str());
        const double console = whole - engine;
        PrintRow(
            Format("SELECT of %s rows with the SQLite engine: from Ctrl+R until shown; the engine's share "
                   "(its Exec alone) and the console's (the rest)",
                   SizeName(rows).c_str()),
            FormatDuration(whole),
            Format("engine %s (%.1f%%), console %s (%.1f%%); the console's appends of the same %d lines "
                   "alone: %s, %s per line",
                   FormatDuration(engine).c_str(), 100 * engine / whole, FormatDuration(console).c_str(),
                   100 * console / whole, static_cast<int>(t[k].lines), FormatDuration(appends).c_str(),
                   FormatDuration(appends / static_cast<double>(t[k].lines)).c_str()),
            Format("engine/whole %.3f", engine / whole), "-");
        PrintRow(
            Format("SQLite engine alone under Wine (test tree), SELECT of %s rows", SizeName(rows).c_str()),
            Format("%.0f rows/s", rows / (engine / 1e6)), FormatDuration(engine), "-", "-");
    }
    return 0;
}
