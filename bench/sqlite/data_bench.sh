#!/usr/bin/env bash
# Data in and out through the engine: .import of 100,000 CSV rows and .once of 100,000 rows, in rows
# per second, beside Debian's sqlite3 doing the same with its own .import and .once on the host.
# The engine's figure is a driver's run with the command less a run that only opens and closes.
#   data_bench.sh native DRIVER          (sqlite_core_driver)
#   data_bench.sh wine DRIVER ENGINE     (sqlite_driver.exe and its kovdbms.dll; a Wine session up)
#   KOV_BENCH_QUICK=1: one repeat, else the best of 3
set -euo pipefail
tier=$1 driver=$2 engine=${3:-}
rows=100000
repeats=$([ "${KOV_BENCH_QUICK:-0}" = 1 ] && echo 1 || echo 3)
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp "$driver" "$dir/"
[ -n "$engine" ] && cp "$engine" "$dir/kovdbms.dll"
cd "$dir"
run=("./$(basename "$driver")")
[ "$tier" = wine ] && run=(wine "${run[@]}")

sqlite3 src.db "CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT, note TEXT, price REAL);
    INSERT INTO t SELECT value, 'name ' || value, 'a note, with a comma and \"quotes\"', value * 0.25
    FROM generate_series(1, $rows);"
sqlite3 -csv -header src.db "SELECT * FROM t" >rows.csv

now_us() { echo "${EPOCHREALTIME//[!0-9]/}"; }
# The best time in microseconds of a command run REPEATS times, with SETUP run before each.
best() {
    local setup=$1 b=-1 start t
    shift
    for ((i = 0; i < repeats; i++)); do
        eval "$setup"
        start=$(now_us)
        "$@" >/dev/null 2>&1
        t=$(($(now_us) - start))
        if [ "$b" -lt 0 ] || [ "$t" -lt "$b" ]; then b=$t; fi
    done
    echo "$b"
}
printf '@init empty.db\n@stop\n' >open.txt
printf '@init empty.db\n@exec\n.import rows.csv t\nSAVE\n@stop\n' >import.txt
printf '@init src.db\n@exec\n.once out.csv\nSELECT * FROM t;\n@stop\n' >once.txt
fresh='rm -f empty.db empty.db-journal'
base=$(best "$fresh" "${run[@]}" open.txt)
import=$(($(best "$fresh" "${run[@]}" import.txt) - base))
once=$(($(best "rm -f out.csv" "${run[@]}" once.txt) - base))
shell_import=$(best "$fresh" sqlite3 empty.db ".import --csv rows.csv t")
shell_once=$(best "rm -f shell.csv" sqlite3 src.db ".headers on" ".mode csv" ".once shell.csv" "SELECT * FROM t;")
shell_base=$(best "$fresh" sqlite3 empty.db "SELECT 1;")
shell_import=$((shell_import - shell_base))
shell_once=$((shell_once - shell_base))
per_s() { echo $((rows * 1000000 / ($1 > 0 ? $1 : 1))); }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
label=$([ "$tier" = wine ] && echo "under Wine through the DLL" || echo "on the host (the core)")
echo "| .import of $rows CSV rows, $label | $(per_s "$import") rows/s | sqlite3 .import on the host: $(per_s "$shell_import") rows/s | $(ratio "$import" "$shell_import") | - |"
echo "| .once of $rows rows to CSV, $label | $(per_s "$once") rows/s | sqlite3 .once on the host: $(per_s "$shell_once") rows/s | $(ratio "$once" "$shell_once") | - |"
echo "    data ($tier): import $((import / 1000)) ms, once $((once / 1000)) ms; sqlite3: import $((shell_import / 1000)) ms, once $((shell_once / 1000)) ms; opening and closing alone $((base / 1000)) ms (taken off)"
