#!/usr/bin/env bash
# .import of a CSV file of 1 GB through the engine, with the SAVE after it: rows per second and the
# process's peak resident memory (the working set, Wine's own share included under Wine), beside the
# same for a file of 10 MB, which shows that the memory does not grow with the file; and Debian's
# sqlite3 .import of the same file on the host.
#   import_bench.sh native DRIVER          (sqlite_core_driver)
#   import_bench.sh wine DRIVER ENGINE     (sqlite_driver.exe and its kovdbms.dll; a Wine session up)
#   KOV_BENCH_QUICK=1: a file of 64 MB instead
set -euo pipefail
tier=$1 driver=$2 engine=${3:-}
mb=$([ "${KOV_BENCH_QUICK:-0}" = 1 ] && echo 64 || echo 1024)
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp "$driver" "$dir/"
[ -n "$engine" ] && cp "$engine" "$dir/kovdbms.dll"
cd "$dir"
run=("./$(basename "$driver")")
[ "$tier" = wine ] && run=(wine "${run[@]}")

# Rows of about 100 bytes: an id, a quoted name with a comma in it, a note and a price.
csv() {
    python3 - "$1" "$2" <<'PY'
import sys
path, size = sys.argv[1], int(sys.argv[2]) << 20
with open(path, "w", newline="") as f:
    f.write("id,name,note,price\r\n")
    i, written, block = 0, 0, []
    while written < size:
        i += 1
        block.append(f'{i},"customer {i}, of the north",a note of some length for row {i},{i * 0.25}\r\n')
        if len(block) == 10000:
            text = "".join(block)
            f.write(text)
            written += len(text)
            block = []
    f.write("".join(block))
PY
}
now_us() { echo "${EPOCHREALTIME//[!0-9]/}"; }
# Runs a command; sets took (microseconds) and peak (KiB of resident memory at most).
measure() {
    local start
    start=$(now_us)
    /usr/bin/time -f %M -o peak.txt "$@" >/dev/null 2>&1
    took=$(($(now_us) - start))
    peak=$(tail -n 1 peak.txt)
}
engine_import() {
    rm -f kov.db kov.db-journal
    printf '@init kov.db\n@exec\n.import %s t\nSAVE\n@stop\n' "$1" >import.txt
    measure "${run[@]}" import.txt
    [ "$(sqlite3 kov.db 'SELECT count(*) FROM t')" = "$2" ] || { echo "import_bench: the engine did not import $2 rows" >&2; exit 1; }
}

csv small.csv 10
small_rows=$(($(wc -l <small.csv) - 1))
engine_import small.csv "$small_rows"
small_peak=$peak
csv big.csv "$mb"
rows=$(($(wc -l <big.csv) - 1))
bytes=$(stat -c %s big.csv)
engine_import big.csv "$rows"
engine_took=$took engine_peak=$peak
rm -f kov.db kov.db-journal
measure sqlite3 shell.db ".import --csv big.csv t"
shell_took=$took shell_peak=$peak
[ "$(sqlite3 shell.db 'SELECT count(*) FROM t')" = "$rows" ] || { echo "import_bench: sqlite3 did not import $rows rows" >&2; exit 1; }

per_s() { echo $((rows * 1000000 / ($1 > 0 ? $1 : 1))); }
mib() { awk -v k="$1" 'BEGIN { printf "%.1f MiB", k / 1024 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
label=$([ "$tier" = wine ] && echo "under Wine through the DLL" || echo "on the host (the core)")
size=$(awk -v b="$bytes" 'BEGIN { printf "%.0f MB", b / 1000000 }')
echo "| .import of a $size CSV ($rows rows) and SAVE, $label | $(per_s "$engine_took") rows/s | sqlite3 .import on the host: $(per_s "$shell_took") rows/s | $(ratio "$engine_took" "$shell_took") | - |"
echo "| Peak resident memory of that .import, $label, vs a file of 10 MB | $(mib "$engine_peak") | $(mib "$small_peak") (sqlite3 .import of the $size: $(mib "$shell_peak")) | $(ratio "$engine_peak" "$small_peak") | - |"
echo "    import ($tier): $size, $rows rows: the engine $((engine_took / 1000)) ms, peak $(mib "$engine_peak") (10 MB file: $(mib "$small_peak")); sqlite3 $((shell_took / 1000)) ms, peak $(mib "$shell_peak")"
