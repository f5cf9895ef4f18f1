#!/usr/bin/env bash
# A large result over ODBC reaches the output pane in pages as it is fetched, through kovdbms.dll's
# entry points under Wine, from a PostgreSQL server of the test's own: 300,000 rows with .rows 0, the
# server slow to give the rows after the first 100,000 (psqlODBC fetching by cursor, a block at a
# time); the first row is handed to the console long before the last, every row arrives once and in
# order, and the count line says how many there were.
# shellcheck source=tests/sqlite/lib.sh
source "$(dirname "$0")/../sqlite/lib.sh"
# shellcheck source=tests/odbc/pg.sh
source "$(dirname "$0")/pg.sh"

pg_start
sql_workdir odbc-pages
cd "$SQL_DIR" || exit 1

{
    echo "@init $PG_CONNECTION;UseDeclareFetch=1;Fetch=1000"
    echo '@exec'
    echo '.rows 0'
    echo '@exec'
    echo "SELECT 'row' || g AS r, CASE WHEN g % 100000 = 0 THEN pg_sleep(1)::text END AS pause"
    echo "FROM generate_series(1, 300000) AS g;"
    echo '@stop'
} >pages.txt
KOV_SQL_CALL_TIMES=1 sql_drive pages.txt
out=$SQL_DIR/pages.txt.out
grep -q -x 'exec 1' "$out" || sql_fail "the SELECT failed: $(grep '^out Error' "$out" | head -5)"
# The time of the output call that holds a row: the last "at" line before it.
at_row() {
    awk -v row="$1" '/^at / {at = $2} $1 == "out" && $2 == row {print at; exit}' "$out"
}
first=$(at_row row1)
last=$(at_row row300000)
[ -n "$first" ] && [ -n "$last" ] || sql_fail "rows are missing from the output: first [$first], last [$last]"
sql_log "the first row at $first ms, the last at $last ms"
# The server pauses 1 s after each 100,000 rows: rows fetched before the pauses are shown before them.
[ $((last - first)) -ge 2000 ] || sql_fail "the first row came only $((last - first)) ms before the last: the rows were not shown as they were fetched"
rows=$(grep -c '^out row[0-9]' "$out")
[ "$rows" -eq 300000 ] || sql_fail "$rows rows arrived, not 300000"
grep '^out row[0-9]' "$out" | awk '{ if ($2 != "row" NR) { print "out of order at " NR ": " $2; exit 1 } }' ||
    sql_fail "the rows did not arrive in order"
grep -q -x 'out (300000 rows)' "$out" || sql_fail "no count line: $(grep '^out (' "$out")"
