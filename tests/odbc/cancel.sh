#!/usr/bin/env bash
# Stop of a running statement: from another thread, the back end's interrupt cancels PostgreSQL's
# pg_sleep(30) through SQLCancel and SQLite's endless query through sqlite3_interrupt; the statement
# ends at once with the server's or SQLite's answer, and the connection stays usable; a command
# stopped after a change of its own keeps nothing.
# shellcheck source=tests/sqlite/lib.sh
source "$(dirname "$0")/../sqlite/lib.sh"
# shellcheck source=tests/odbc/pg.sh
source "$(dirname "$0")/pg.sh"

pg_start
cancel=${KOV_ODBC_CANCEL_DRIVER:?KOV_ODBC_CANCEL_DRIVER is not set}
check() { # NAME OUTPUT EXPECTED-LINE
    local ms
    grep -q -F -x -- "$3" <<<"$2" || sql_fail "$1: no line [$3] in:
$2"
    grep -q -x 'result 0' <<<"$2" || sql_fail "$1: the stopped statement did not fail: $2"
    ms=$(sed -n 's/^stopped after \([0-9]*\) ms$/\1/p' <<<"$2")
    # The figure is printed; the bound only tells a cancel from a statement that ran to its end.
    [ -n "$ms" ] && [ "$ms" -lt 10000 ] || sql_fail "$1: not stopped: $2"
    sql_log "$1 stopped $ms ms after the interrupt"
}
out=$(wine "$cancel" "$PG_CONNECTION" "SELECT pg_sleep(30);" 500 2>&1 | tr -d "\r")
check "PostgreSQL's pg_sleep(30)" "$out" "out Error 57014: canceling statement due to user request"
grep -q -x 'out Stopped: the statement did not finish.' <<<"$out" || sql_fail "no word of the stop: $out"
grep -q -x 'out Stopped by the user: no change is unsaved.' <<<"$out" || sql_fail "no word of what stays: $out"
# Stopped after a change of the same command: the command keeps nothing.
out=$(wine "$cancel" "$PG_CONNECTION" "CREATE TABLE slow(a int); SELECT pg_sleep(30);" 500 2>&1 | tr -d "\r")
check "pg_sleep(30) after a change" "$out" "out Nothing of this command was kept: statement 2 failed."
grep -q -x 'out Stopped by the user: no change is unsaved.' <<<"$out" || sql_fail "no word of what stays: $out"
[ "$(pg_psql -At -c "SELECT count(*) FROM pg_tables WHERE tablename = 'slow'")" = 0 ] || sql_fail "the stopped command's table is there"
out=$(wine "$cancel" ":memory:" "WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r) SELECT count(*) FROM r;" 300 2>&1 | tr -d "\r")
check "SQLite's endless query" "$out" "out Error: interrupted"
