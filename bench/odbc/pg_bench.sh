#!/usr/bin/env bash
# The ODBC benchmark's server and its peer: a PostgreSQL server of its own with a table of 100,000
# rows of about 60 bytes a line, psql's time to print 10,000 and 100,000 of them to a file (median
# of REPEATS), then bench_odbc in the console under Wine on the same rows.
#   pg_bench.sh BENCH_ODBC_EXE REPEATS
set -euo pipefail
exe=$1 repeats=$2
# shellcheck source=tests/odbc/pg.sh
source "$(dirname "$0")/../../tests/odbc/pg.sh"
pg_start >&2
pg_psql -c "CREATE TABLE items(id int PRIMARY KEY, name text, qty int, price numeric(10,2), note text);
    INSERT INTO items SELECT x, 'item ' || lpad(x::text, 5, '0'), x * 7 % 1000, x / 100.0,
        'the quick brown fox jumps' FROM generate_series(1, 100000) x;" >/dev/null
psql_us() { # ROWS: the median of REPEATS runs, in microseconds
    local i t0 t1 times=()
    for ((i = 0; i < repeats; i++)); do
        t0=$(date +%s%N)
        pg_psql -A -o "$PG_ROOT/rows.txt" -c "SELECT * FROM items WHERE id <= $1 ORDER BY id"
        t1=$(date +%s%N)
        times+=($(((t1 - t0) / 1000)))
    done
    printf '%s\n' "${times[@]}" | sort -n | sed -n "$((repeats / 2 + 1))p"
}
p10=$(psql_us 10000)
p100=$(psql_us 100000)
wine "$exe" "$repeats" "$PG_CONNECTION" "$p10" "$p100"
