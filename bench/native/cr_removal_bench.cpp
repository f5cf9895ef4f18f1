// Throughput of the carriage-return removal on 64 MiB commands, natively.
//   bench_cr_removal [REPEATS]
// Prints rows of the benchmarks' result table; never fails on timing.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console/command_text.h"

namespace {

constexpr std::size_t kBytes = 64u << 20;

struct Case {
    const char *name;
    std::size_t lineBytes; // text bytes between two CR LF pairs; 0 for none
};

// Typed lines of 58 characters and CR LF; no CR at all; two letters and CR LF (a quarter CRs).
const Case kCases[] = {{"lines of 60 bytes, 1.7% CR", 58}, {"no CR", 0}, {"half CR LF pairs, 25% CR", 2}};

// Fills the whole size with repeating letters first and then overwrites places with CR LF, so each
// case has the same number of bytes.
std::string MakeText(std::size_t lineBytes) {
    std::string text(kBytes, 'x');
    for (std::size_t i = 0; i < kBytes; ++i)
        text[i] = static_cast<char>('a' + i % 26);
    if (lineBytes > 0) {
        // With 58 text bytes the pairs land at 58 and 59, then at 118 and 119. The bound keeps a
        // pair from being split at the end of the text.
        for (std::size_t i = lineBytes; i + 1 < kBytes; i += lineBytes + 2) {
            text[i] = '\r';
            text[i + 1] = '\n';
        }
    }
    return text;
}

// Needs at least one value; main refuses fewer than one repeat.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

} // namespace

int main(int argc, char **argv) {
    // Text that is no number becomes 0 and ends in the usage message.
    const int repeats = argc > 1 ? std::atoi(argv[1]) : 7;
    if (repeats < 1) {
        std::fprintf(stderr, "usage: bench_cr_removal [REPEATS]\n");
        return 2;
    }
    // One byte more than the text, for the terminating null.
    std::vector<char> work(kBytes + 1);
    for (const Case &c : kCases) {
        const std::string text = MakeText(c.lineBytes);
        std::string expected;
        // An independent removal by the standard library, against which each round's result is
        // checked.
        std::remove_copy(text.begin(), text.end(), std::back_inserter(expected), '\r');
        std::vector<double> seconds;
        bool ok = true;
        for (int r = 0; r < repeats; ++r) {
            // The removal works in place, so each round needs the text afresh; the copy stays
            // outside the timed span.
            std::memcpy(work.data(), text.c_str(), kBytes + 1);
            const auto t0 = std::chrono::steady_clock::now();
            const std::size_t n = RemoveCarriageReturns(work.data(), kBytes);
            const auto t1 = std::chrono::steady_clock::now();
            seconds.push_back(std::chrono::duration<double>(t1 - t0).count());
            // Comparing n + 1 bytes checks the terminating null too. The length test comes first,
            // so the comparison never runs past the expected text.
            ok = ok && n == expected.size() && std::memcmp(work.data(), expected.c_str(), n + 1) == 0;
        }
        if (!ok)
            std::printf("    warning: the removal gave a wrong result for %s\n", c.name);
        // A median of 0.0335 s gives 67,108,864 / 0.0335 / 1e9, about 2.0 GB/s.
        const double gbPerSecond = static_cast<double>(kBytes) / Median(seconds) / 1e9;
        std::printf("    CR removal, %s: %.2f GB/s (median of %d, %.1f ms per 64 MiB)\n", c.name, gbPerSecond,
                    repeats, Median(seconds) * 1000);
        std::printf("| CR removal, native g++ -O2, 64 MiB, %s | %.2f GB/s | - | - | %s |\n", c.name,
                    gbPerSecond,
                    c.lineBytes == 58 ? (gbPerSecond >= 1 ? ">= 1 GB/s: met" : ">= 1 GB/s: not met") : "-");
    }
    return 0;
}
