#!/usr/bin/env bash
# Runs every fuzz target at once, each for the given number of seconds (default 60), on a corpus
# of its own in the build folder that grows from run to run (seeded from fuzz/corpus/<target>,
# which is only read), and prints the inputs run per target. A finding is kept in the target's
# artifacts folder and makes the script fail.
#   bash scripts/fuzz.sh [SECONDS]
#   bash scripts/fuzz.sh --stress [LINES]   the in-process stress test's interleaved run with
#                                           LINES per pane (default 100000) under Wine
# KOV_FUZZ_BUILD names the fuzz build folder (default build/fuzz, the fuzz preset's);
# KOV_WIN_BUILD the Windows build folder for --stress (default build/win).
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" = --stress ]; then
    lines=${2:-100000}
    win=${KOV_WIN_BUILD:-build/win}
    bash scripts/setup.sh
    [ -f "$win/CMakeCache.txt" ] || cmake --preset windows >/dev/null
    cmake --build "$win" --target inproc_stress_test
    source scripts/wine-env.sh
    kov_display
    trap kov_wine_down EXIT
    kov_wine_up
    echo "fuzz: stress run with $lines lines per pane (quadratic under Wine: 100000 took 34 minutes here)"
    start=$(date +%s)
    KOV_STRESS_LINES=$lines wine "$win/bin/inproc_stress_test.exe" \
        --gtest_filter=Stress.InterleavedLinesReachTheirPanesInOrder
    echo "fuzz: stress run of $lines lines per pane took $(($(date +%s) - start)) s"
    exit 0
fi

seconds=${1:-60}
build=${KOV_FUZZ_BUILD:-build/fuzz}
bash scripts/setup.sh
if [ ! -f "$build/CMakeCache.txt" ]; then
    if [ "$build" = build/fuzz ]; then
        cmake --preset fuzz >/dev/null
    else
        cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
            -DCMAKE_CXX_COMPILER=clang++ -DKOV_FUZZ=ON >/dev/null
    fi
fi
cmake --build "$build"

targets=(command_tail command_text version_text pane_geometry csv_text engine_text odbc_text)
runs=$build/fuzz-runs
pids=()
for t in "${targets[@]}"; do
    mkdir -p "$runs/$t/corpus" "$runs/$t/artifacts"
    # New inputs go to the first folder alone; the seeds are only read.
    "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -print_final_stats=1 \
        -artifact_prefix="$runs/$t/artifacts/" "$runs/$t/corpus" "fuzz/corpus/$t" \
        >"$runs/$t/log.txt" 2>&1 &
    pids+=($!)
done

# A figure of libFuzzer's final statistics.
final_stat() { sed -n "s/^stat::$2: *//p" "$1" | tail -1; }

failed=0
printf '%-16s %14s %10s %8s %8s  %s\n' target inputs per-second seconds corpus result
for i in "${!targets[@]}"; do
    t=${targets[$i]}
    rc=0
    wait "${pids[$i]}" || rc=$?
    log=$runs/$t/log.txt
    units=$(final_stat "$log" number_of_executed_units)
    rate=$(final_stat "$log" average_exec_per_sec)
    took=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -1)
    corpus=$(find "$runs/$t/corpus" -type f | wc -l)
    result=ok
    if [ "$rc" -ne 0 ]; then
        result="FAILED ($rc): see $log and $runs/$t/artifacts"
        failed=1
    fi
    printf '%-16s %14s %10s %8s %8s  %s\n' "$t" "${units:-?}" "${rate:-?}" "${took:-?}" "$corpus" "$result"
done
exit "$failed"
