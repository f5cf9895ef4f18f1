/*
 * Gives the benchmarks their clock, their averages and their printed output. Measured times are
 * kept in microseconds as doubles, condensed by Median or Mean, turned into text by the formatting
 * helpers and printed as table rows or indented details.
 */
#include "bench/bench_report.h"

#include <windows.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

std::string FormatV(const char *format, va_list args) {
    char buf[1024];
    // Longer results are cut to 1023 characters plus the terminating null.
    std::vsnprintf(buf, sizeof buf, format, args);
    return buf;
}

} // namespace

double NowUs() {
    // The counter's frequency is fixed while the system runs, so it is queried once, on the first
    // call.
    static const double ticksPerUs = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart) / 1e6;
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) / ticksPerUs;
}

// Takes a copy, so that sorting leaves the caller's order of measurement alone.
double Median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    // For 1, 2, 3, 10 the middle pair gives (2 + 3) / 2 = 2.5.
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double Mean(const std::vector<double> &values) {
    double sum = 0;
    for (double v : values)
        sum += v;
    return values.empty() ? 0 : sum / static_cast<double>(values.size());
}

std::string Format(const char *format, ...) {
    va_list args;
    va_start(args, format);
    std::string s = FormatV(format, args);
    va_end(args);
    return s;
}

std::string FormatDuration(double us) {
    // 999 gives "999.0 µs", 1500 gives "1.50 ms" and 2500000 gives "2.50 s".
    if (us < 1000)
        return Format("%.1f µs", us);
    if (us < 1e6)
        return Format("%.2f ms", us / 1000);
    return Format("%.2f s", us / 1e6);
}

std::string TargetText(const char *target, bool met) {
    return Format("%s: %s", target, met ? "met" : "not met");
}

void PrintRow(const std::string &measure, const std::string &figure, const std::string &against,
              const std::string &ratio, const std::string &target) {
    std::printf("| %s | %s | %s | %s | %s |\n", measure.c_str(), figure.c_str(), against.c_str(),
                ratio.c_str(), target.c_str());
    // Flushed at once, so a finished row is out even if a later measurement ends the process.
    std::fflush(stdout);
}

void PrintDetail(const char *format, ...) {
    va_list args;
    va_start(args, format);
    const std::string s = FormatV(format, args);
    va_end(args);
    std::printf("    %s\n", s.c_str());
    std::fflush(stdout);
}
