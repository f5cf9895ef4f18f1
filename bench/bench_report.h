// Pieces shared by the benchmarks: a clock, medians and the result table's rows.
#pragma once

#include <string>
#include <vector>

// Microseconds from a fixed point, by the performance counter.
double NowUs();
double Median(std::vector<double> values);
double Mean(const std::vector<double> &values);

// printf into a std::string.
std::string Format(const char *format, ...) __attribute__((format(printf, 1, 2)));
// "1.23 ms" for a figure in microseconds, with a unit that keeps it readable.
std::string FormatDuration(double us);
// "<= 1.02: met" or "<= 1.02: not met".
std::string TargetText(const char *target, bool met);

// One row of the result table; scripts/bench.sh collects the lines that start with "|".
void PrintRow(const std::string &measure, const std::string &figure, const std::string &against,
              const std::string &ratio, const std::string &target);
// A line of detail for the results' details section.
void PrintDetail(const char *format, ...) __attribute__((format(printf, 1, 2)));
