// A SELECT from PostgreSQL through the engine's ODBC back end, under Wine, beside psql writing the
// same rows to a file on the host (measured by bench/odbc/pg_bench.sh, which starts the server and
// makes the table): the engine's Exec alone through its entry points (the lines only copied) for
// 10,000 and 100,000 rows, and the whole from Ctrl+R until the console has painted them.
//   bench_odbc REPEATS CONNECTION PSQL_US_10K PSQL_US_100K
// The program sits beside the engine's kovdbms.dll.
#include <windows.h>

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

constexpr int kSizes[] = {10000, 100000};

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

} // namespace

// The engine alone: its Exec of the SELECT with callbacks that only count the lines.
bool MeasureEngine(const char *connection, int rows, int repeats, double &median, std::size_t &lines) {
    if (!KovDBMS_Init(nullptr, CountLine, CountLine, connection) || !KovDBMS_Exec(nullptr, ".rows 0")) {
        return false;
    }
    std::vector<double> times;
    bool ok = true;
    for (int r = 0; r < repeats; ++r) {
        g_lines = 0;
        const double t0 = NowUs();
        ok = KovDBMS_Exec(nullptr, Query(rows).c_str()) != 0 && ok;
        times.push_back(NowUs() - t0);
    }
    lines = g_lines;
    median = Median(times);
    return KovDBMS_Stop(nullptr) != 0 && ok && lines > static_cast<std::size_t>(rows);
}

// The whole: from Ctrl+R until the output window has painted the rows.
bool MeasureWhole(const char *connection, int rows, int repeats, double &median) {
    if (!CreateBenchConsole(0, 0, 630, 980, connection)) {
        return false;
    }
    SetWindowTextA(hInpWnd, ".rows 0");
    RunCommand();
    PumpMessages();
    std::vector<double> times;
    bool ok = true;
    for (int r = 0; r < repeats; ++r) {
        SetWindowTextA(hOutWnd, "");
        SetWindowTextA(hInpWnd, Query(rows).c_str());
        PaintNow();
        const double t0 = NowUs();
        RunCommand();
        times.push_back(PaintNow() - t0);
        ok = ok && GetWindowTextLengthA(hInpWnd) == 0 && SendMessageA(hOutWnd, EM_GETLINECOUNT, 0, 0) > rows;
    }
    CloseBenchConsole();
    median = Median(times);
    return ok;
}

int main(int argc, char **argv) {
    const int repeats = argc > 4 ? std::atoi(argv[1]) : 0;
    if (repeats < 1) {
        std::fprintf(stderr, "usage: bench_odbc REPEATS CONNECTION PSQL_US_10K PSQL_US_100K\n");
        return 2;
    }
    for (int k = 0; k < 2; ++k) {
        const int rows = kSizes[k];
        const double psql = std::atof(argv[3 + k]);
        double engine = 0;
        std::size_t lines = 0;
        if (!MeasureEngine(argv[2], rows, repeats, engine, lines)) {
            std::fprintf(stderr, "bench_odbc: the engine did not run the SELECT of %d rows\n", rows);
            return 1;
        }
        PrintDetail(
            "SELECT of %dk rows from PostgreSQL, %d lines, medians of %d: the engine's Exec %s; psql to a "
            "file %s",
            rows / 1000, static_cast<int>(lines), repeats, FormatDuration(engine).c_str(),
            FormatDuration(psql).c_str());
        PrintRow(
            Format("SELECT of %dk rows from PostgreSQL, the engine's Exec alone (ODBC back end, psqlODBC "
                   "under Wine, test tree)",
                   rows / 1000),
            FormatDuration(engine),
            Format("psql printing the same rows to a file on the host: %s", FormatDuration(psql).c_str()),
            Format("%.1f", engine / psql), "-");
        double whole = 0;
        if (!MeasureWhole(argv[2], rows, repeats, whole)) {
            std::fprintf(stderr, "bench_odbc: the SELECT of %d rows was not shown\n", rows);
            return 1;
        }
        PrintRow(Format("SELECT of %dk rows from PostgreSQL (ODBC back end): from Ctrl+R until shown",
                        rows / 1000),
                 FormatDuration(whole),
                 Format("the engine's share %s (%.1f%%); psql to a file %s", FormatDuration(engine).c_str(),
                        100 * engine / whole, FormatDuration(psql).c_str()),
                 Format("%.1f", whole / psql), "-");
    }
    return 0;
}
