#!/usr/bin/env bash
# The ODBC back end says what the server did, over either server (KOV_ODBC_SERVER: pg or mariadb),
# read back with the server's own client. Each case runs on its own and the script says which failed:
#   typo         a command that does not parse keeps the earlier commands' unsaved work for SAVE
#   rollback     (pg) SELECT 1/0 under each of psqlODBC's rollback levels leaves SAVE truthful and
#                the earlier change kept; so does an error after the first block of a cursor fetch
#   writes       (pg) a function that writes is counted and kept until SAVE; SET, EXPLAIN and LISTEN
#                leave nothing to save, so closing asks nothing
#   implicit     (mariadb) DDL after an unsaved change is refused, and ROLLBACK then discards the
#                change that the server still holds
#   copy         (pg) COPY ... TO STDOUT and FROM STDIN are refused before they are sent, with the
#                line to use instead
#   values       values read back exactly as the server's own client shows them
#   catalog      .tables, .schema and .indexes over two schemas and quoted mixed-case names (pg);
#                only the current database's tables (mariadb)
#   cancel       Stop during a block fetch (pg), while the statement runs and while the rows the
#                driver holds are read (mariadb) ends the statement and the command fails
#   sqlitepath   (run with pg) the SQLite ODBC driver given a Windows path reaches that file
# shellcheck source=tests/sqlite/lib.sh
source "$(dirname "$0")/../sqlite/lib.sh"
# shellcheck source=tests/odbc/server.sh
source "$(dirname "$0")/server.sh"

srv_start
sql_workdir "odbc-truth-$SRV_NAME"
cd "$SQL_DIR" || exit 1
lines() { cat "$SQL_DIR/$1.out"; }
expect_line() { # FILE LINE: the exact line is there
    grep -F -x -q -- "$2" "$SQL_DIR/$1.out" || sql_fail "$SRV_NAME: $1: no line [$2] in:
$(lines "$1")"
}
no_line() { # FILE LINE: no line begins so
    if grep -F -q -- "$2" "$SQL_DIR/$1.out"; then
        sql_fail "$SRV_NAME: $1: a line [$2] in:
$(lines "$1")"
    fi
}
expect_query() { # SQL ROWS: the server's client reads these rows
    local got
    got=$(srv_query "$1")
    [ "$got" = "$2" ] || sql_fail "$SRV_NAME: the client reads for [$1]:
$got
expected:
$2"
}
# The driver on a script, ended after 120 s: a statement that hangs fails the case, not the run.
drive_within() { # SCRIPT
    local rc=0
    # shellcheck disable=SC2046
    (cd "$SQL_DIR" && exec timeout 120 $(sql_driver_command) "$1" >"$1.out" 2>"$1.err") || rc=$?
    [ "$rc" -eq 0 ] || sql_fail "$SRV_NAME: the driver ended with $rc on $1: $(tail -n 5 "$SQL_DIR/$1.out")"
}
failed=()
run_case() { # NAME: runs case_NAME in a shell of its own; a case that is not for this server exits 3
    local rc=0
    ("case_$1") || rc=$?
    case $rc in
    0) sql_log "$SRV_NAME: $1 passed" ;;
    3) sql_log "$SRV_NAME: $1 is not a case of this server" ;;
    *) failed+=("$1") ;;
    esac
}

srv_query "CREATE TABLE stock(id int PRIMARY KEY, qty int NOT NULL)" >/dev/null

case_typo() {
    {
        echo "@init $SRV_CONNECTION"
        echo '@exec'
        echo "INSERT INTO stock VALUES (1, 10);"
        echo '@exec'
        echo "INSERT INTO stock VALUES (2, 20);"
        echo "UPDATE stock SET qty = qty + 1 WHERE id = 1;"
        echo "SELCT * FROM stock;"
        echo '@exec'
        echo 'SAVE'
        echo '@stop'
    } >typo.txt
    drive_within typo.txt
    expect_line typo.txt 'out Nothing of this command was kept: statement 3 failed.'
    expect_line typo.txt "out Saved 1 statement's changes."
    expect_query "SELECT id, qty FROM stock ORDER BY id" "1|10"
    srv_query "DELETE FROM stock" >/dev/null
}

case_rollback() {
    [ "$SRV_NAME" = pg ] || exit 3
    local level n=0 script
    for level in "" ";Protocol=7.4-0" ";Protocol=7.4-1" ";Protocol=7.4-2" ";UseDeclareFetch=1;Fetch=100"; do
        n=$((n + 1))
        script=rollback_$n.txt
        {
            echo "@init $SRV_CONNECTION$level"
            echo '@exec'
            echo "INSERT INTO stock VALUES ($n, $n);"
            echo '@exec'
            if [ -z "${level##*UseDeclareFetch*}" ] && [ -n "$level" ]; then
                # The error comes with the third block of rows.
                echo "SELECT g, 1 / (g - 250) FROM generate_series(1, 300) g;"
            else
                echo "SELECT 1/0;"
            fi
            echo '@exec'
            echo 'SAVE'
            echo '@stop'
        } >"$script"
        drive_within "$script"
        local saved
        saved=$(srv_query "SELECT count(*) FROM stock WHERE id = $n")
        if grep -q -x "out Saved 1 statement's changes." "$script.out"; then
            [ "$saved" = 1 ] || sql_fail "pg$level: SAVE said saved, yet psql reads nothing: $(lines "$script")"
        else
            sql_fail "pg$level: the earlier change was not kept for SAVE (psql reads $saved rows): $(lines "$script")"
        fi
    done
    srv_query "DELETE FROM stock" >/dev/null
}

case_writes() {
    [ "$SRV_NAME" = pg ] || exit 3
    srv_query "CREATE OR REPLACE FUNCTION add_stock(n int) RETURNS int LANGUAGE sql AS
        \$\$ INSERT INTO stock VALUES (n, n) RETURNING id \$\$" >/dev/null
    {
        echo "@init $SRV_CONNECTION"
        echo '@exec'
        echo "SELECT add_stock(7);"
        echo '@exec'
        echo 'SAVE'
        echo '@stop'
        echo "@init $SRV_CONNECTION"
        echo '@exec'
        echo "SET search_path TO public;"
        echo "EXPLAIN SELECT * FROM stock;"
        echo "LISTEN kov_channel;"
        echo '@stop'
    } >writes.txt
    drive_within writes.txt
    expect_line writes.txt "out Saved 1 statement's changes."
    expect_query "SELECT id FROM stock WHERE id = 7" "7"
    no_line writes.txt "box Save the changes"
    srv_query "DELETE FROM stock" >/dev/null
}

case_implicit() {
    [ "$SRV_NAME" = mariadb ] || exit 3
    {
        echo "@init $SRV_CONNECTION"
        echo '@exec'
        echo "INSERT INTO stock VALUES (3, 30);"
        echo '@exec'
        echo "CREATE TABLE made_here(a int);"
        echo '@exec'
        echo 'ROLLBACK;'
        echo '@stop'
    } >implicit.txt
    drive_within implicit.txt
    grep -q '^out .*SAVE (or ROLLBACK) first' implicit.txt.out || sql_fail "mariadb: DDL after a change was not refused: $(lines implicit.txt)"
    expect_line implicit.txt "out Rolled back: 1 statement's changes discarded."
    expect_query "SELECT count(*) FROM stock" "0"
    expect_query "SELECT count(*) FROM information_schema.tables WHERE table_schema = DATABASE() AND table_name = 'made_here'" "0"
}

case_copy() {
    [ "$SRV_NAME" = pg ] || exit 3
    {
        echo "@init $SRV_CONNECTION"
        echo '@exec'
        echo "COPY stock TO STDOUT;"
        echo '@exec'
        echo "copy stock from stdin with (format csv);"
        echo '@exec'
        echo "SELECT 'still here' AS answer;"
        echo '@stop'
    } >copy.txt
    drive_within copy.txt
    [ "$(grep -c -x 'exec 0' copy.txt.out)" = 2 ] || sql_fail "pg: COPY was not refused: $(lines copy.txt)"
    grep -q '^out .*\.once' copy.txt.out || sql_fail "pg: no word of .once for COPY TO STDOUT: $(lines copy.txt)"
    grep -q '^out .*\.import' copy.txt.out || sql_fail "pg: no word of .import for COPY FROM STDIN: $(lines copy.txt)"
    expect_line copy.txt 'out still here'
}

case_values() {
    local create select client
    if [ "$SRV_NAME" = pg ]; then
        create="CREATE TABLE vals(id int, d date, ts timestamp, tz timestamptz, b boolean, u uuid, i interval, n numeric);
            SET TimeZone = 'Europe/Berlin';
            INSERT INTO vals VALUES
            (1, 'infinity', 'infinity', '-infinity', true, 'A0EEBC99-9C0B-4EF8-BB6D-6BB9BD380A11',
             '1 year 2 mons 3 days 04:05:06.5', 123456789012345678901234567890.123456789),
            (2, '-infinity', '2000-01-01 00:00:00 BC', '2024-06-01 12:30:45.123456+02', false, NULL, '-1 days', 'NaN'),
            (3, '0044-03-15 BC', '1999-12-31 23:59:59.999999', '0001-01-01 00:00:00+00 BC', NULL, NULL, '0', 0.000)"
        client() { pg_psql -A -F '|' -P null=NULL -P footer=off -c "SET TimeZone = 'Europe/Berlin'" -c "$1"; }
    else
        create="CREATE TABLE vals(id int, d date, dt datetime(6), b boolean, n decimal(40,20), f double, y year, e enum('a','b'));
            INSERT INTO vals VALUES
            (1, '2024-02-29', '9999-12-31 23:59:59.999999', true, 12345678901234567890.12345678901234567890, 1e300, 2024, 'b'),
            (2, '0000-00-00', '0000-00-00 00:00:00', false, -0.00000000000000000001, -0, 0, NULL)"
        client() { my_client --column-names -e "$1" | tr '\t' '|'; }
    fi
    select="SELECT * FROM vals ORDER BY id"
    if [ "$SRV_NAME" = pg ]; then
        pg_psql -c "$create" >/dev/null
    else
        my_client --init-command="SET sql_mode = ''" -e "$create" >/dev/null
    fi
    {
        echo "@init $SRV_CONNECTION"
        echo '@exec'
        [ "$SRV_NAME" = pg ] && echo "SET TimeZone = 'Europe/Berlin';"
        echo "$select;"
        echo '@stop'
    } >values.txt
    drive_within values.txt
    local got want
    got=$(sql_tables values.txt.out)
    want=$(client "$select")
    [ "$got" = "$want" ] || sql_fail "$SRV_NAME: the values differ from the client's:
engine:
$got
client:
$want"
}

case_catalog() {
    if [ "$SRV_NAME" = mariadb ]; then
        my_root -e "CREATE DATABASE kovempty; GRANT ALL ON kovempty.* TO '$MY_USER'@'127.0.0.1'" >/dev/null
        {
            echo "@init ${SRV_CONNECTION/DATABASE=kovtest/DATABASE=kovempty}"
            echo '@exec'
            echo '.tables'
            echo '@stop'
        } >catalog_empty.txt
        drive_within catalog_empty.txt
        grep -q '^out MariaDB .*: 0 tables$' catalog_empty.txt.out || sql_fail "mariadb: an empty database: $(lines catalog_empty.txt)"
        {
            echo "@init $SRV_CONNECTION"
            echo '@exec'
            echo '.tables'
            echo '@stop'
        } >catalog.txt
        drive_within catalog.txt
        no_line catalog.txt 'global_status'
        no_line catalog.txt 'session_status'
        grep -q -x 'out .*stock.*' catalog.txt.out || sql_fail "mariadb: .tables lost the database's table: $(lines catalog.txt)"
        return 0
    fi
    pg_psql -c 'CREATE SCHEMA sales' \
        -c 'CREATE TABLE sales.orders(id serial PRIMARY KEY, placed date NOT NULL, total numeric(10,2), note varchar, tags int4[], ok bool DEFAULT true, doc json, amount numeric)' \
        -c 'CREATE TABLE public.orders(id int PRIMARY KEY, label varchar(30))' \
        -c 'CREATE TABLE "MixedCase"("Id" int, "Name Col" text)' \
        -c 'CREATE VIEW sales.big_orders AS SELECT id, total FROM sales.orders WHERE total > 100' \
        -c 'CREATE UNIQUE INDEX orders_open ON sales.orders (placed DESC, id) WHERE ok' >/dev/null
    {
        echo "@init $SRV_CONNECTION"
        echo '@exec'
        echo '.tables'
        echo '@exec'
        echo '.schema sales.orders'
        echo '@exec'
        echo '.schema "MixedCase"'
        echo '@exec'
        echo '.schema sales.big_orders'
        echo '@exec'
        echo '.indexes sales.orders'
        echo '@exec'
        echo '.schema'
        echo '@stop'
    } >catalog.txt
    drive_within catalog.txt
    [ "$(grep -c -x 'exec 1' catalog.txt.out)" = 6 ] || sql_fail "pg: a catalog command failed: $(lines catalog.txt)"
    grep -q '^out .*sales\.orders' catalog.txt.out || sql_fail "pg: .tables does not name sales.orders: $(lines catalog.txt)"
    expect_line catalog.txt 'out CREATE TABLE sales.orders ('
    expect_line catalog.txt 'out CREATE TABLE "MixedCase" ('
    grep -q '^out CREATE VIEW sales.big_orders' catalog.txt.out || sql_fail "pg: the view is not said to be one: $(lines catalog.txt)"
    for bad in 'bool(5)' 'json(255)' '_int4' 'varchar(255)' 'numeric(28,6)'; do
        no_line catalog.txt "$bad"
    done
    grep -q '^out .*orders_open.*DESC.*WHERE' catalog.txt.out || sql_fail "pg: the index lost DESC or WHERE: $(lines catalog.txt)"
    grep -q '^out .*orders_open.*unique' catalog.txt.out || sql_fail "pg: the index lost its uniqueness: $(lines catalog.txt)"
    # .schema without a name: each table once.
    [ "$(grep -c -x 'out CREATE TABLE public.orders (' catalog.txt.out)" = 1 ] ||
        [ "$(grep -c -x 'out CREATE TABLE orders (' catalog.txt.out)" = 1 ] || sql_fail "pg: public.orders not once: $(lines catalog.txt)"
    [ "$(grep -c -x 'out CREATE TABLE sales.orders (' catalog.txt.out)" = 2 ] || sql_fail "pg: .schema leaves out sales.orders: $(lines catalog.txt)"
}

case_cancel() {
    local out ms
    if [ "$SRV_NAME" = mariadb ]; then
        # MariaDB's driver holds the whole result: a stop while it executes (its KILL QUERY) and one
        # while the rows it holds are read.
        local sql
        for sql in "SELECT SLEEP(30);" $'.rows 0\nSELECT a.seq, b.seq FROM seq_1_to_3000 a, seq_1_to_1000 b;'; do
            out=$(timeout 120 wine "${KOV_ODBC_CANCEL_DRIVER:?}" "$SRV_CONNECTION" "$sql" 1500 2>&1 | tr -d '\r')
            grep -q -x 'result 0' <<<"$out" || sql_fail "mariadb: the stopped command did not fail: $out"
            ms=$(sed -n 's/^stopped after \([0-9]*\) ms$/\1/p' <<<"$out")
            [ -n "$ms" ] && [ "$ms" -lt 10000 ] || sql_fail "mariadb: not stopped: $out"
            sql_log "mariadb: [${sql#*$'\n'}] stopped $ms ms after the interrupt"
        done
        return 0
    fi
    out=$(timeout 120 wine "${KOV_ODBC_CANCEL_DRIVER:?}" "$SRV_CONNECTION;UseDeclareFetch=1;Fetch=100" \
        "SELECT g, pg_sleep(0.01) FROM generate_series(1, 3000) g;" 1500 2>&1 | tr -d '\r')
    grep -q -x 'result 0' <<<"$out" || sql_fail "pg: the command stopped during a block fetch did not fail: $out"
    ms=$(sed -n 's/^stopped after \([0-9]*\) ms$/\1/p' <<<"$out")
    # The figure is printed; the bound only tells a stop from a statement that ran to its end (30 s).
    [ -n "$ms" ] && [ "$ms" -lt 10000 ] || sql_fail "pg: not stopped during the block fetch: $out"
    sql_log "pg: stopped $ms ms after the interrupt during a block fetch"
}

case_sqlitepath() {
    [ "$SRV_NAME" = pg ] || exit 3
    local driver=${KOV_SQLITE_ODBC:-/usr/lib/i386-linux-gnu/odbc/libsqlite3odbc.so}
    mkdir -p lite
    sql_shell lite/shop.db "CREATE TABLE items(id INTEGER PRIMARY KEY, name TEXT); INSERT INTO items VALUES (1, 'bolt');"
    local windows
    windows=$(winepath -w "$SQL_DIR/lite/shop.db" 2>/dev/null)
    {
        echo "@init DRIVER=$driver;Database=$windows"
        echo '@exec'
        echo 'SELECT name FROM items;'
        echo '@stop'
    } >sqlitepath.txt
    drive_within sqlitepath.txt
    expect_line sqlitepath.txt 'out bolt'
    if compgen -G "$SQL_DIR/*:*" >/dev/null; then
        sql_fail "a file named after the Windows path was made: $(ls "$SQL_DIR")"
    fi
}

for c in typo rollback writes implicit copy values catalog cancel sqlitepath; do
    run_case "$c"
done
if [ ${#failed[@]} -ne 0 ]; then
    sql_fail "$SRV_NAME: cases that fail: ${failed[*]}"
fi
sql_log "$SRV_NAME: every case passed"
