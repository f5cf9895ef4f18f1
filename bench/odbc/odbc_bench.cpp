// A PostgreSQL server's rows through the engine's ODBC back end, under Wine, beside psql on the host
// (bench/odbc/pg_bench.sh starts the server, makes the tables and times psql):
//   - 100,000 and 1,000,000 rows with .rows 0, from Ctrl+R until the console has painted them,
//     against the floor (the same text put into the empty output window by one EM_REPLACESEL) and
//     against psql printing them to a file; the engine's Exec alone beside it;
//   - the peak working set of the process for 10,000,000 rows with .rows 1000 (1,000 shown, the
//     rest counted until the count stops) and the time it takes;
//   - .once of 100,000 rows to a CSV file against psql's \copy to a file, and .import of that file
//     into a table against psql's \copy from it.
//   bench_odbc REPEATS CONNECTION PSQL_US_100K PSQL_US_1M COPY_TO_US ONCE_FILE COPY_FROM_US CSV_FILE
// The program sits beside the engine's kovdbms.dll. ONCE_FILE is a Windows path.
#include <windows.h>

#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "bench/bench_console.h"
#include "bench/bench_report.h"
#include "console/console_panes.h"
#include "engine/kovdbms.h"

namespace {

constexpr int kSizes[] = {100000, 1000000};

std::size_t g_lines = 0;

// A call may hold many lines joined by CR LF.
void __stdcall CountLine(const char *text) {
    ++g_lines;
    for (const char *p = text; (p = std::strstr(p, "\r\n")) != nullptr; p += 2) {
        ++g_lines;
    }
}

std::string Query(int rows) {
    return Format("SELECT * FROM items WHERE id <= %d ORDER BY id;", rows);
}

double MiB(std::size_t bytes) {
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

std::size_t PeakWorkingSet() {
    PROCESS_MEMORY_COUNTERS pmc = {};
    pmc.cb = sizeof pmc;
    GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof pmc);
    return pmc.PeakWorkingSetSize;
}

// The engine alone: its Exec of the commands after the first with callbacks that only count the
// lines; the time of the last.
bool MeasureEngine(const char *connection, const std::vector<std::string> &commands, double &us,
                   std::size_t &lines, const char *after = nullptr) {
    if (!KovDBMS_Init(nullptr, CountLine, CountLine, connection)) {
        return false;
    }
    bool ok = true;
    for (std::size_t i = 0; i + 1 < commands.size(); ++i) {
        ok = KovDBMS_Exec(nullptr, commands[i].c_str()) != 0 && ok;
    }
    g_lines = 0;
    const double t0 = NowUs();
    ok = KovDBMS_Exec(nullptr, commands.back().c_str()) != 0 && ok;
    us = NowUs() - t0;
    lines = g_lines;
    if (after != nullptr) {
        ok = KovDBMS_Exec(nullptr, after) != 0 && ok;
    }
    return KovDBMS_Stop(nullptr) != 0 && ok;
}

// The whole, from Ctrl+R until the output window has painted the rows, and the floor: the same text
// by one EM_REPLACESEL into the empty pane.
bool MeasureWhole(const char *connection, int rows, double &whole, double &floor) {
    if (!CreateBenchConsole(0, 0, 630, 980, connection)) {
        return false;
    }
    SetWindowTextA(hInpWnd, ".rows 0");
    RunCommand();
    PumpMessages();
    SetWindowTextA(hOutWnd, "");
    SetWindowTextA(hInpWnd, Query(rows).c_str());
    PaintNow();
    double t0 = NowUs();
    RunCommand();
    whole = PaintNow() - t0;
    const bool ok = GetWindowTextLengthA(hInpWnd) == 0 && SendMessageA(hOutWnd, EM_GETLINECOUNT, 0, 0) > rows;
    const int length = GetWindowTextLengthA(hOutWnd);
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    GetWindowTextA(hOutWnd, &text[0], length + 1);
    SetWindowTextA(hOutWnd, "");
    PaintNow();
    t0 = NowUs();
    SendMessageA(hOutWnd, EM_SETSEL, 0, 0);
    SendMessageA(hOutWnd, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
    floor = PaintNow() - t0;
    CloseBenchConsole();
    return ok;
}

} // namespace

int main(int argc, char **argv) {
    const int repeats = argc == 9 ? std::atoi(argv[1]) : 0;
    if (repeats < 1) {
        std::fprintf(stderr,
                     "usage: bench_odbc REPEATS CONNECTION PSQL_US_100K PSQL_US_1M COPY_TO_US ONCE_FILE "
                     "COPY_FROM_US CSV_FILE\n");
        return 2;
    }
    const char *connection = argv[2];
    // First, before any pane has held rows: 10,000,000 rows with .rows 1000, whose memory stays flat
    // and whose time is the count's.
    const std::size_t before = PeakWorkingSet();
    double tenMillion = 0;
    std::size_t countedLines = 0;
    if (!MeasureEngine(connection,
                       {".rows 1000",
                        "SELECT x AS id, 'item ' || lpad(x::text, 8, '0') AS name, x % 1000 AS qty, "
                        "'the quick brown fox jumps' AS note FROM generate_series(1, 10000000) x;"},
                       tenMillion, countedLines)) {
        std::fprintf(stderr, "bench_odbc: the SELECT of 10,000,000 rows did not run\n");
        return 1;
    }
    const std::size_t after = PeakWorkingSet();
    PrintDetail(
        "SELECT of 10,000,000 rows (.rows 1000): %s, peak working set %.1f MiB before, %.1f MiB after",
        FormatDuration(tenMillion).c_str(), MiB(before), MiB(after));
    PrintRow("SELECT of 10,000,000 rows from PostgreSQL (.rows 1000: 1,000 shown, the rest counted for 2 s): "
             "peak working set of the process",
             Format("%.1f MiB", MiB(after)),
             Format("before it %.1f MiB; it took %s (the count stops after 2 s)", MiB(before),
                    FormatDuration(tenMillion).c_str()),
             "-", TargetText("growth < 64 MiB", after - before < 64u * 1024 * 1024));

    for (int k = 0; k < 2; ++k) {
        const int rows = kSizes[k];
        const double psql = std::atof(argv[3 + k]);
        const int n = rows >= 1000000 ? 1 : repeats;
        std::vector<double> engine, whole, floor;
        std::size_t lines = 0;
        for (int r = 0; r < n; ++r) {
            double e = 0, w = 0, f = 0;
            if (!MeasureEngine(connection, {".rows 0", Query(rows)}, e, lines) ||
                lines <= static_cast<std::size_t>(rows)) {
                std::fprintf(stderr, "bench_odbc: the engine did not run the SELECT of %d rows\n", rows);
                return 1;
            }
            if (!MeasureWhole(connection, rows, w, f)) {
                std::fprintf(stderr, "bench_odbc: the SELECT of %d rows was not shown\n", rows);
                return 1;
            }
            engine.push_back(e);
            whole.push_back(w);
            floor.push_back(f);
        }
        const double e = Median(engine), w = Median(whole), f = Median(floor);
        PrintDetail(
            "SELECT of %s rows from PostgreSQL (.rows 0), %d lines, medians of %d: whole %s, floor %s, "
            "the engine's Exec alone %s, psql to a file %s",
            rows >= 1000000 ? "1M" : "100k", static_cast<int>(lines), n, FormatDuration(w).c_str(),
            FormatDuration(f).c_str(), FormatDuration(e).c_str(), FormatDuration(psql).c_str());
        PrintRow(
            Format("SELECT of %s rows from PostgreSQL (.rows 0, ODBC back end, psqlODBC under Wine): from "
                   "Ctrl+R until painted, against the floor (the same text by one EM_REPLACESEL)",
                   rows >= 1000000 ? "1,000,000" : "100,000"),
            FormatDuration(w), Format("floor %s", FormatDuration(f).c_str()), Format("%.2f", w / f),
            rows >= 1000000 ? TargetText("<= 1.5", w / f <= 1.5) : "-");
        PrintRow(
            Format("SELECT of %s rows from PostgreSQL (.rows 0): the engine's Exec alone, against psql",
                   rows >= 1000000 ? "1,000,000" : "100,000"),
            FormatDuration(e),
            Format("psql printing the same rows to a file on the host: %s", FormatDuration(psql).c_str()),
            Format("%.1f", e / psql), "-");
    }

    // .once of 100,000 rows to a CSV file, against psql's \copy.
    const double copyTo = std::atof(argv[5]);
    std::vector<double> once;
    for (int r = 0; r < repeats; ++r) {
        double us = 0;
        std::size_t lines = 0;
        if (!MeasureEngine(connection, {std::string(".once \"") + argv[6] + "\"", Query(100000)}, us,
                           lines)) {
            std::fprintf(stderr, "bench_odbc: .once of 100,000 rows failed\n");
            return 1;
        }
        once.push_back(us);
    }
    PrintRow(
        ".once of 100,000 rows from PostgreSQL to a CSV file (the engine's Exec of the SELECT)",
        FormatDuration(Median(once)),
        Format("psql's \\copy (SELECT ...) TO a file, CSV with a header: %s", FormatDuration(copyTo).c_str()),
        Format("%.1f", Median(once) / copyTo), "-");

    // .import of the same 100,000 rows from a CSV file, against psql's \copy FROM.
    const double copyFrom = std::atof(argv[7]);
    std::vector<double> imports;
    for (int r = 0; r < repeats; ++r) {
        double us = 0;
        std::size_t lines = 0;
        if (!MeasureEngine(connection, {std::string(".import --skip 1 \"") + argv[8] + "\" items_in"}, us,
                           lines, "ROLLBACK;")) {
            std::fprintf(stderr, "bench_odbc: .import of 100,000 rows failed\n");
            return 1;
        }
        imports.push_back(us);
    }
    PrintRow(
        ".import of 100,000 rows from a CSV file into a PostgreSQL table (values bound in arrays of 1,000 "
        "rows)",
        FormatDuration(Median(imports)),
        Format("psql's \\copy ... FROM the same file: %s", FormatDuration(copyFrom).c_str()),
        Format("%.1f", Median(imports) / copyFrom), "-");
    return 0;
}
