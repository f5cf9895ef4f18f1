#!/usr/bin/env bash
# The ODBC benchmark's server and its peer: a PostgreSQL server of its own with a table of 1,000,000
# rows of about 60 bytes a line; psql's time to print 100,000 and 1,000,000 of them to a file, its
# \copy of 100,000 to a CSV file and from it into a table (medians of REPEATS); then bench_odbc in the
# console under Wine on the same rows and the same file, its .once file in a temporary folder.
#   pg_bench.sh BENCH_ODBC_EXE REPEATS
set -euo pipefail
exe=$1 repeats=$2
# shellcheck source=tests/odbc/pg.sh
source "$(dirname "$0")/../../tests/odbc/pg.sh"
pg_start >&2
work=$(mktemp -d /tmp/kov-odbc-bench.XXXXXX)
pg_cleanup_all() {
    pg_cleanup
    rm -rf "$work"
}
trap pg_cleanup_all EXIT
pg_psql -c "CREATE TABLE items(id int PRIMARY KEY, name text, qty int, price numeric(10,2), note text);
    INSERT INTO items SELECT x, 'item ' || lpad(x::text, 7, '0'), x * 7 % 1000, x / 100.0,
        'the quick brown fox jumps' FROM generate_series(1, 1000000) x;" -c "VACUUM ANALYZE items" >/dev/null
median_us() { # COMMAND...: the median of REPEATS runs, in microseconds
    local i t0 t1 times=()
    for ((i = 0; i < repeats; i++)); do
        t0=$(date +%s%N)
        "$@" >/dev/null
        t1=$(date +%s%N)
        times+=($(((t1 - t0) / 1000)))
    done
    printf '%s\n' "${times[@]}" | sort -n | sed -n "$((repeats / 2 + 1))p"
}
p100=$(median_us pg_psql -A -o "$work/rows.txt" -c "SELECT * FROM items WHERE id <= 100000 ORDER BY id")
p1m=$(median_us pg_psql -A -o "$work/rows.txt" -c "SELECT * FROM items WHERE id <= 1000000 ORDER BY id")
copy_to=$(median_us pg_psql -c "\\copy (SELECT * FROM items WHERE id <= 100000 ORDER BY id) TO '$work/copy.csv' CSV HEADER")
# The same 100,000 rows loaded again: psql's \copy FROM into a table without keys, the engine's .import
# into another (rolled back after each run).
pg_psql -c "CREATE TABLE items_copy (LIKE items)" -c "CREATE TABLE items_in (LIKE items)" >/dev/null
copy_from=$(median_us pg_psql -c "\\copy items_copy FROM '$work/copy.csv' CSV HEADER")
rm -f "$work/rows.txt"
wine "$exe" "$repeats" "$PG_CONNECTION" "$p100" "$p1m" "$copy_to" "$(winepath -w "$work/once.csv")" \
    "$copy_from" "$(winepath -w "$work/copy.csv")"
