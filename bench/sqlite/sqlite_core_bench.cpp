// The SQLite engine's core alone on the host: rows per second of a SELECT from a file, from the
// command text to the last line of its table (each line copied, as the console copies it), for
// 1,000, 10,000 and 100,000 rows; and the time per statement of one command of many statements
// (100,000 and 200,000 "SELECT 1;", and a dump of 100,000 INSERT lines), which stays flat when the
// command is split in a time linear in its size. Medians of REPEATS runs (at most 3 for the long
// commands); the rows are those of bench_sqlite.
//   bench_sqlite_core REPEATS
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/command.h"
#include "host/host_files.h"
#include "sqlite/sqlite_backend.h"

namespace {

constexpr int kTableRows = 100000;
constexpr int kSizes[] = {1000, 10000, 100000};
const char *const kFile = "bench_sqlite_core.db";

std::string Same(const std::string &text) {
    return text;
}

std::size_t Bytes(const std::string &text) {
    return text.size();
}

std::vector<std::string> lines;

double NowUs() {
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

bool Run(kovsql::Session &s, const std::string &command) {
    lines.clear();
    return kovsql::ExecCommand(s, command);
}

} // namespace

int main(int argc, char **argv) {
    const int repeats = argc > 1 ? std::atoi(argv[1]) : 5;
    if (repeats < 1) {
        std::fprintf(stderr, "usage: bench_sqlite_core REPEATS\n");
        return 2;
    }
    unlink(kFile);
    kovsql::Session s;
    // A single-byte code page: the conversions cost nothing here, as under Wine they would not.
    s.panes.codec = kovsql::Codec{Same, Same, Bytes, nullptr};
    s.panes.out = [](const std::string &line) { lines.push_back(line); };
    s.panes.side = [](const std::string &line) { lines.push_back(line); };
    s.files = &kovsql::kHostFiles;
    kovsql::OpenFailure failure;
    char make[512];
    std::snprintf(
        make, sizeof make,
        "CREATE TABLE items(id INTEGER PRIMARY KEY, name TEXT, qty INTEGER, price REAL, note TEXT);\n"
        "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < %d)\n"
        "INSERT INTO items SELECT x, printf('item %%05d', x), x * 7 %% 1000, x / 100.0,\n"
        "'the quick brown fox jumps' FROM c;\nSAVE",
        kTableRows);
    kovsql::Connection *db = kovsql::OpenSqlite(s, kFile, kFile, failure);
    if (db != nullptr) {
        kovsql::SetConnection(s, db);
    }
    if (db == nullptr || !Run(s, make) || !Run(s, ".rows 0")) {
        std::fprintf(stderr, "bench_sqlite_core: cannot make the database: %s\n", failure.why.c_str());
        return 1;
    }
    for (int rows : kSizes) {
        const std::string query = "SELECT * FROM items LIMIT " + std::to_string(rows) + ";";
        std::vector<double> us;
        std::size_t bytes = 0;
        for (int r = 0; r < repeats; ++r) {
            const double t0 = NowUs();
            const bool ok = Run(s, query);
            us.push_back(NowUs() - t0);
            if (!ok || lines.size() < static_cast<std::size_t>(rows)) {
                std::fprintf(stderr, "bench_sqlite_core: the SELECT of %d rows failed\n", rows);
                return 1;
            }
            bytes = 0;
            for (const std::string &line : lines)
                bytes += line.size();
        }
        const double median = Median(us);
        std::printf("    SELECT of %dk rows, native: %zu lines, %zu bytes, median %.2f ms of %d\n",
                    rows / 1000, lines.size(), bytes, median / 1000, repeats);
        std::printf(
            "| SQLite engine's core alone, native g++ -O2, SELECT of %dk rows (%.0f bytes a line) | %.0f "
            "rows/s | %.2f ms | - | - |\n",
            rows / 1000, static_cast<double>(bytes) / static_cast<double>(lines.size()),
            rows / (median / 1e6), median / 1000);
    }
    // One command of many statements: the time per statement, which a split quadratic in the
    // command's size would make grow with the number of statements.
    struct Many {
        const char *what;
        int statements;
        bool inserts;
    } const many[] = {{"SELECT 1;", 100000, false}, {"SELECT 1;", 200000, false}, {"INSERT", 100000, true}};
    double first = 0;
    for (const Many &m : many) {
        std::string command;
        for (int i = 0; i < m.statements; ++i) {
            command += m.inserts ? "INSERT INTO dump VALUES (" + std::to_string(i) +
                                       ", 'a line of a dump such as .dump writes', 1234.5, NULL);\n"
                                 : std::string("SELECT 1;\n");
        }
        if (m.inserts && !Run(s, "CREATE TABLE dump(id INTEGER PRIMARY KEY, v TEXT, x REAL, y); SAVE")) {
            std::fprintf(stderr, "bench_sqlite_core: cannot make the dump's table\n");
            return 1;
        }
        std::vector<double> us;
        for (int r = 0; r < std::min(repeats, 3); ++r) {
            const double t0 = NowUs();
            const bool ok = Run(s, command);
            us.push_back(NowUs() - t0);
            if (!ok || (m.inserts && !Run(s, "ROLLBACK"))) {
                std::fprintf(stderr, "bench_sqlite_core: the command of %d statements failed\n",
                             m.statements);
                return 1;
            }
        }
        const double median = Median(us);
        const double perStatement = median / m.statements;
        if (first == 0 && !m.inserts) {
            first = perStatement;
        }
        char ratio[64] = "";
        if (!m.inserts) {
            std::snprintf(ratio, sizeof ratio, ", %.2f times the 100k figure", perStatement / first);
        }
        std::printf("    one command of %dk %s statements (%.1f MB), native: median %.0f ms, %.2f us a "
                    "statement%s\n",
                    m.statements / 1000, m.what, static_cast<double>(command.size()) / 1e6, median / 1000,
                    perStatement, ratio);
        std::printf(
            "| SQLite engine's core alone, native g++ -O2, one command of %dk %s statements | %.2f us a "
            "statement | %.0f ms | - | - |\n",
            m.statements / 1000, m.what, perStatement, median / 1000);
    }
    kovsql::CloseDatabase(s);
    unlink(kFile);
    return 0;
}
