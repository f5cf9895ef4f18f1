#!/usr/bin/env bash
# Benchmarks of the console's own cost against the platform's floor, under Wine on a virtual
# display: appending lines, submitting commands, start-up, memory and the exe's size, the start-up
# and the size also for the release build that users run (build/release). Prints one
# table and writes it to bench/results/latest.md and to a copy named by the date. The figures
# never fail the run; a benchmark that cannot run does.
#   KOV_BUILD_ROOT   folder of the build trees and Wine prefixes (default build: build/win,
#                    build/native, build/wineprefix, and build/wineprefix-theme with the theme on)
#   KOV_BENCH_QUICK  1: one repeat of everything, to check the benchmarks themselves
set -euo pipefail
cd "$(dirname "$0")/.."
started=$(date +%s)
bash scripts/setup.sh

mkdir -p "${KOV_BUILD_ROOT:-build}"
root=$(cd "${KOV_BUILD_ROOT:-build}" && pwd)
win=$root/win
native=$root/native
log=$root/bench-build.log
build() {
    "$@" >"$log" 2>&1 || { cat "$log" >&2; echo "bench: building failed" >&2; exit 1; }
}
# Configured again every time, so that a tree made before bench/ existed gets its targets.
build cmake -S . -B "$win" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-i686.cmake" -DCMAKE_BUILD_TYPE=Debug
build cmake --build "$win" --target benchmarks
build cmake -S . -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=Debug
build cmake --build "$native" --target bench_cr_removal
build cmake --build "$native" --target bench_sqlite_core sqlite_core_driver
build cmake --build "$win" --target sqlite_driver kovdbms_engine
release=$root/release
build cmake -S . -B "$release" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-i686.cmake" -DCMAKE_BUILD_TYPE=Release
build cmake --build "$release" --target kovapi_release_zip
release_zip=$(ls "$release"/kovapi-*-win32.zip)

# Repeats: (lines repeats rewrites) per pane size; the lines of one command's burst; submission
# repeats; start-up runs.
if [ "${KOV_BENCH_QUICK:-0}" = 1 ]; then
    appends=("1000 1 10" "10000 1 2" "100000 1 1")
    burst=1000 submit_repeats=1 startup_runs=2 native_repeats=1
else
    appends=("1000 9 100" "10000 7 20" "100000 5 3")
    burst=10000 submit_repeats=5 startup_runs=10 native_repeats=7
fi

export KOV_WINEPREFIX=${KOV_WINEPREFIX:-$root/wineprefix}
source scripts/wine-env.sh
unset KOV_SCRIPTED_SCRIPT KOV_SCRIPTED_JOURNAL
themed=$root/wineprefix-theme
kov_display own
cleanup() {
    WINEPREFIX=$themed wineserver -k >/dev/null 2>&1 || true
    kov_wine_down
}
trap cleanup EXIT
kov_wine_up

# A second prefix like the first but with Wine's theme on, for one append figure; made once, and
# its wineserver started here, away from the pipes of the benchmarks' output.
themed_up() {
    (
        export WINEPREFIX=$themed
        if [ ! -f "$themed/.kov-theme-on" ]; then
            rm -f "$themed/.kov-ready"
            kov_prefix
            wine reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\ThemeManager' /v ThemeActive /d 1 \
                /f >/dev/null 2>&1 </dev/null
            wineserver -w
            touch "$themed/.kov-theme-on"
        fi
        kov_wine_up
    )
}

out=$(mktemp)
trap 'rm -f "$out"; cleanup' EXIT
bench() {
    echo "bench: $*" >&2
    "$@" 2> >(tr -d '\r\a' >&2) | tr -d '\r\a' | tee -a "$out"
}
bin=$win/bin
for a in "${appends[@]}"; do
    # shellcheck disable=SC2086
    bench wine "$bin/bench_panes.exe" append $a
done
bench wine "$bin/bench_panes.exe" burst "$burst"
themed_up
WINEPREFIX=$themed bench wine "$bin/bench_panes.exe" append 1000 1 0
WINEPREFIX=$themed wineserver -k >/dev/null 2>&1 || true
bench wine "$bin/bench_panes.exe" memory 100000
bench wine "$bin/bench_submit.exe" "$submit_repeats"
bench "$native/bench/native/bench_cr_removal" "$native_repeats"
bench wine "$bin/bench_startup.exe" "$startup_runs"
# A SELECT shown with the SQLite engine, its shares, and the engine's rows per second on the host.
bench wine "$win/bench-sqlite/bench_sqlite.exe" "$([ "${KOV_BENCH_QUICK:-0}" = 1 ] && echo 1 || echo 3)"
# Large results: batched against one row per callback (up to 10k rows with the theme off, 1k with
# it on: that way is quadratic) and against the floor; then Debian's sqlite3 writing the same rows
# to a file on the host, the reference a terminal user knows.
long_db=$win/bench-sqlite/long.db
bench wine "$win/bench-sqlite/bench_long.exe" "$([ "${KOV_BENCH_QUICK:-0}" = 1 ] && echo 1 || echo 3)" 10000
themed_up
WINEPREFIX=$themed bench wine "$win/bench-sqlite/bench_long.exe" 1 1000
WINEPREFIX=$themed wineserver -k >/dev/null 2>&1 || true
for rows in 1000 10000 100000; do
    t0=$(date +%s%N)
    sqlite3 -column "$long_db" "SELECT * FROM items LIMIT $rows;" >"$root/sqlite3-column.txt"
    t1=$(date +%s%N)
    echo "| Debian's sqlite3 -column writing $((rows / 1000))k rows to a file on the host | $(((t1 - t0) / 1000000)) ms | the reference a terminal user knows | - | - |" | tee -a "$out"
done
rm -f "$long_db" "$root/sqlite3-column.txt"
# Its database file goes beside it in the build tree, not into the source tree.
(cd "$native/bench/sqlite" && bench ./bench_sqlite_core "$native_repeats")
# .import and .once of 100,000 rows through the engine, beside sqlite3's own on the host.
bench bash bench/sqlite/data_bench.sh wine "$bin/sqlite_driver.exe" "$win/engine/kovdbms.dll"
bench bash bench/sqlite/data_bench.sh native "$native/tests/sqlite/sqlite_core_driver"
# .import of a CSV of 1 GB: rows per second and peak memory, beside sqlite3's own on the host.
bench bash bench/sqlite/import_bench.sh wine "$bin/sqlite_driver.exe" "$win/engine/kovdbms.dll"
bench bash bench/sqlite/import_bench.sh native "$native/tests/sqlite/sqlite_core_driver"
# A SELECT from a PostgreSQL server of its own through the ODBC back end, beside psql.
bench bash bench/odbc/pg_bench.sh "$win/bench-odbc/bench_odbc.exe" "$([ "${KOV_BENCH_QUICK:-0}" = 1 ] && echo 1 || echo 3)"
# The release archive as a user unpacks it: its kovapi.exe with the engine that ships.
unpacked=$root/bench-release
rm -rf "$unpacked"
mkdir -p "$unpacked"
unzip -q "$release_zip" -d "$unpacked"
bench wine "$bin/bench_startup.exe" "$startup_runs" "Z:${unpacked//\//\\}"

kib() {
    echo "$(($(stat -c %s "$1") / 1024)) KiB"
}
size_rows() {
    echo "| kovapi.exe size, test tree (Debug, static, not stripped) | $(kib "$bin/kovapi.exe") | release build: $(kib "$unpacked/kovapi.exe") | - | - |"
    echo "| kovapi.exe size, release build (optimised, stripped, static), as shipped | $(kib "$unpacked/kovapi.exe") | kovdbms.dll that ships $(kib "$unpacked/kovdbms.dll"); archive $(kib "$release_zip"), installer $(kib "${release_zip%.zip}-setup.exe") | - | - |"
}
size_rows | tee -a "$out"

theme_state() {
    local value
    value=$(awk '/ThemeManager\]/ { s = 1; next } /^\[/ { s = 0 } s && /^"ThemeActive"/' "$1/user.reg" 2>/dev/null)
    [ "$value" = '"ThemeActive"="0"' ] && echo "off (ThemeActive=0)" || echo "on"
}
elapsed=$(($(date +%s) - started))
mkdir -p bench/results
result=bench/results/latest.md
{
    echo "# Benchmark results"
    echo
    echo "- Date: $(date -u '+%Y-%m-%d %H:%M UTC')"
    echo "- Machine: $(nproc) cores, $(lscpu | sed -n 's/^Model name: *//p' | head -1)"
    echo "- Wine: $(wine --version); prefix theme: $(theme_state "$WINEPREFIX") (one figure with it on, marked)"
    echo "- Build: the test tree (Debug, mingw-w64 $(i686-w64-mingw32-g++-posix -dumpversion)), and the release tree (Release) where marked; native: g++ -O2"
    echo "- The whole run took ${elapsed} s$([ "${KOV_BENCH_QUICK:-0}" = 1 ] && echo ', quick mode: one repeat each')"
    echo
    echo "| Measure | Figure | Against | Ratio | Target |"
    echo "|---|---|---|---|---|"
    grep '^|' "$out"
    echo
    echo "## Details"
    echo
    echo '```'
    grep -v '^|' "$out" | sed 's/^    //'
    echo '```'
} >"$result"
cp "$result" "bench/results/$(date -u +%Y-%m-%d).md"
echo
sed -n '/^| Measure/,/^$/p' "$result"
echo "bench: results in $result (took ${elapsed} s)"
