#!/usr/bin/env bash
# The engine's ODBC back end through kovdbms.dll's entry points under Wine, against a PostgreSQL
# server of the test's own, read back with Debian's psql: a session that creates, inserts accented
# text, selects and updates, SAVEs and is read by psql, and whose unsaved change is gone after Stop;
# a statement's SQLSTATE; several result sets; NULL, numeric, bytea and a 1 MB text; a wrong
# password, a wrong port, a DSN of a private odbc.ini; and the server stopped during a statement and
# between two commands. The
# password is in no line that the engine wrote.
# shellcheck source=tests/sqlite/lib.sh
source "$(dirname "$0")/../sqlite/lib.sh"
# shellcheck source=tests/odbc/pg.sh
source "$(dirname "$0")/pg.sh"

pg_start
sql_workdir odbc-session
cd "$SQL_DIR" || exit 1
to_console() { iconv -f UTF-8 -t CP1252; }
from_console() { iconv -f CP1252 -t UTF-8; }

# Every line the engine wrote (panes and boxes) of every script so far, without the password.
no_password() {
    local f
    for f in "$SQL_DIR"/*.out; do
        if grep -F -q -- "S3cr" "$f"; then
            sql_fail "the password is in what the engine wrote ($f): $(grep -F -- "S3cr" "$f")"
        fi
    done
}

# The engine's lines of a script's output as UTF-8, one "out "/"side "/"box " line each.
lines() { from_console <"$SQL_DIR/$1.out"; }

expect_line() { # FILE LINE: the exact line is there
    lines "$1" | grep -F -x -q -- "$2" || sql_fail "$1: no line [$2] in:
$(lines "$1")"
}

# --- A session: create, insert, select, update, SAVE, an unsaved change that Stop discards ---
{
    echo '@acp 1252'
    echo "@init $PG_CONNECTION"
    echo '@exec'
    echo "CREATE TABLE people(id int PRIMARY KEY, name varchar(40) NOT NULL, score numeric(8,2), photo bytea, note text);"
    echo "INSERT INTO people VALUES (1, 'Zoë Ångström', 9.5, '\\x00ff10', NULL), (2, 'O''Brien', -1.25, NULL, 'two');"
    echo "UPDATE people SET score = score * 2 WHERE id = 1;"
    echo "SELECT id, name, score, photo, note FROM people ORDER BY id;"
    echo "SELECT count(*) AS n FROM people; SELECT 'a;b' AS text, NULL AS nothing, 1.5::float8 AS x;"
    echo '@exec'
    echo "SELECT * FROM nope;"
    echo '@exec'
    echo "SAVE"
    echo '@exec'
    echo "CREATE TABLE big(t text); INSERT INTO big SELECT repeat('é', 1048576);"
    echo "SELECT length(t) AS chars, t FROM big;"
    echo "INSERT INTO people VALUES (3, 'never saved', NULL, NULL, NULL);"
    echo '@stop'
} | to_console >main.txt
sql_drive main.txt
expect_line main.txt 'init 1'
lines main.txt | grep -q '^out PostgreSQL 15.* on 127.0.0.1, database kovtest, user kovtester (ODBC driver psqlodbcw.so ' ||
    sql_fail "the start line: $(lines main.txt | sed -n 3p)"
expect_line main.txt 'out 2 rows changed.'
expect_line main.txt 'out 1 row changed.'
expect_line main.txt 'out Error 42P01: relation "nope" does not exist'
expect_line main.txt 'out Saved 3 statements'"'"' changes.'
expect_line main.txt 'out Not saved, as answered: 3 statements'"'"' changes discarded.'
expect_line main.txt 'stop 1'
tables=$(sql_tables main.txt.out | from_console)
want="id|name|score|photo|note
1|Zoë Ångström|19.00|X'00FF10'|NULL
2|O'Brien|-1.25|NULL|two

n
2

text|nothing|x
a;b|NULL|1.5

chars|t
1048576|$(printf 'é%.0s' $(seq 57))..."
[ "$tables" = "$want" ] || sql_fail "the result tables:
$tables
expected:
$want"
# Numbers stand right, text left.
expect_line main.txt "out  1  Zoë Ångström  19.00  X'00FF10'  NULL"
got=$(pg_psql -At -F '|' -c "SELECT id, name, score, encode(photo, 'hex'), coalesce(note, 'NULL') FROM people ORDER BY id")
want="1|Zoë Ångström|19.00|00ff10|NULL
2|O'Brien|-1.25||two"
[ "$got" = "$want" ] || sql_fail "psql reads:
$got
expected:
$want"
[ "$(pg_psql -At -c "SELECT count(*) FROM pg_tables WHERE tablename = 'big'")" = 0 ] ||
    sql_fail "the unsaved table is still there after Stop"
sql_log "saved rows read by psql with their accented text; the unsaved changes gone after Stop"

# --- The question at close: Yes saves ---
{
    echo "@init $PG_CONNECTION"
    echo '@exec'
    echo "INSERT INTO people VALUES (6, 'saved at close', NULL, NULL, NULL);"
    echo '@answer yes'
    echo '@stop'
} >close.txt
sql_drive close.txt
expect_line close.txt "box Save the changes to DRIVER=$PG_DRIVER;SERVER=127.0.0.1;PORT=$PG_PORT;DATABASE=kovtest;UID=kovtester;PWD=*** before closing?  1 statement's changes are unsaved: Yes saves them, No discards them."
expect_line close.txt "out Saved 1 statement's changes."
[ "$(pg_psql -At -c 'SELECT name FROM people WHERE id = 6')" = "saved at close" ] || sql_fail "Yes at close did not save"
pg_psql -c 'DELETE FROM people WHERE id = 6' >/dev/null
sql_log "the question at close: Yes saves, the string in it masked"

# --- Catalog: .tables, .schema, .indexes ---
{
    echo "@init $PG_CONNECTION"
    echo '@exec'
    echo "DROP TABLE IF EXISTS nope;"
    echo "ROLLBACK;"
    echo "CREATE INDEX people_name ON people(name);"
    echo "COMMIT;"
    echo ".tables peo%"
    echo ".schema people"
    echo ".indexes people"
    echo '@stop'
} >catalog.txt
sql_drive catalog.txt
want="out people
out > .schema people
out CREATE TABLE people (
out   id integer NOT NULL,
out   name character varying(40) NOT NULL,
out   score numeric(8,2),
out   photo bytea,
out   note text,
out   PRIMARY KEY (id)
out );
out > .indexes people
out people_name ON people (name)
out people_pkey ON people (id), unique"
got=$(lines catalog.txt | grep -A13 -x 'out > .tables peo%' | tail -n +2)
[ "$got" = "$want" ] || sql_fail "the catalog:
$got
expected:
$want"
expect_line catalog.txt 'out NOTICE: table "nope" does not exist, skipping' ||
    sql_fail "the server's notice: $(lines catalog.txt)"
expect_line catalog.txt 'out Rolled back: nothing was unsaved.'
expect_line catalog.txt "out Saved 1 statement's changes."
sql_log "the catalog through SQLTables, SQLColumns, SQLPrimaryKeys, SQLStatistics; ROLLBACK, COMMIT, a notice"

# --- Refused connections: clear errors in the pane and the box, nothing crashes ---
{
    echo "@init ${PG_CONNECTION/PWD=\{*\}/PWD=\{wr;ong\}}"
    echo '@exec'
    echo 'SELECT 1;'
} >wrongpw.txt
sql_drive wrongpw.txt
expect_line wrongpw.txt 'init 0'
expect_line wrongpw.txt "out Cannot connect with DRIVER=$PG_DRIVER;SERVER=127.0.0.1;PORT=$PG_PORT;DATABASE=kovtest;UID=kovtester;PWD=***:"
lines wrongpw.txt | grep -q '^out Error 08001: .*password authentication failed' || sql_fail "wrong password: $(lines wrongpw.txt)"
lines wrongpw.txt | grep -q '^box .*password authentication failed' || sql_fail "no box for the wrong password"
expect_line wrongpw.txt 'out No database is open.'
grep -q 'wr;ong' wrongpw.txt.out && sql_fail "the wrong password is shown"
{
    echo "@init ${PG_CONNECTION/PORT=$PG_PORT/PORT=1}"
} >wrongport.txt
sql_drive wrongport.txt
expect_line wrongport.txt 'init 0'
lines wrongport.txt | grep -q '^out Error 08001: .*onnection refused' || sql_fail "wrong port: $(lines wrongport.txt)"
sql_log "a wrong password and a wrong port: the driver's SQLSTATE and message, the password masked"

# --- A DSN of a private odbc.ini ---
mkdir -p odbcini
cat >odbcini/odbc.ini <<INI
[kovshop]
Driver = $PG_DRIVER
Servername = 127.0.0.1
Port = $PG_PORT
Database = $PG_DATABASE
Username = $PG_USER
Password = $PG_PASSWORD
INI
: >odbcini/odbcinst.ini
{
    echo '@init  dsn=kovshop'
    echo '@exec'
    echo 'SELECT name FROM people WHERE id = 2;'
    echo '@stop'
} >dsn.txt
ODBCSYSINI=$SQL_DIR/odbcini ODBCINI=$SQL_DIR/odbcini/odbc.ini sql_drive dsn.txt
expect_line dsn.txt 'init 1'
expect_line dsn.txt "out O'Brien"
sql_log "a DSN of a private odbc.ini"

# --- The server stopped mid-session ---
{
    echo "@init $PG_CONNECTION"
    echo '@exec'
    echo "INSERT INTO people VALUES (4, 'lost', NULL, NULL, NULL);"
    echo 'SELECT pg_sleep(4);'
    echo '@exec'
    echo 'SELECT 1;'
    echo '@exec'
    echo 'SAVE'
    echo '@exec'
    echo '.tables'
    echo '@stop'
} >lost.txt
(sleep 2 && pg_stop_server) &
stopper=$!
sql_drive lost.txt
wait "$stopper"
expect_line lost.txt "out The connection to the server is lost: 1 statement's changes not saved are gone."
expect_line lost.txt 'out Restart KovAPI with the connection string to connect again.'
[ "$(lines lost.txt | grep -c -x 'out Error: the connection to the server is gone. Restart KovAPI with the connection string to connect again.')" = 3 ] ||
    sql_fail "each later command says the connection is gone: $(lines lost.txt)"
expect_line lost.txt "side connection lost: 1 statement's changes gone"
expect_line lost.txt 'side connection lost'
expect_line lost.txt 'stop 1'
pg_start_server
[ "$(pg_psql -At -c 'SELECT count(*) FROM people WHERE id = 4')" = 0 ] || sql_fail "the lost change is saved"
sql_log "the server stopped during a statement: said once, every later command says the connection is gone"

# Stopped while the engine waits for the next command.
{
    echo "@init $PG_CONNECTION"
    echo '@exec'
    echo "INSERT INTO people VALUES (5, 'idle', NULL, NULL, NULL);"
    echo '@await stopped.flag'
    echo '@exec'
    echo 'SELECT 1;'
    echo '@exec'
    echo 'SELECT 2;'
    echo '@stop'
} >idle.txt
(
    for _ in $(seq 300); do
        grep -q -x 'exec 1' idle.txt.out 2>/dev/null && break
        sleep 0.1
    done
    pg_stop_server
    touch stopped.flag
) &
stopper=$!
sql_drive idle.txt
wait "$stopper"
expect_line idle.txt "out The connection to the server is lost: 1 statement's changes not saved are gone."
expect_line idle.txt 'out > SELECT 2;'
expect_line idle.txt 'out Error: the connection to the server is gone. Restart KovAPI with the connection string to connect again.'
expect_line idle.txt 'stop 1'
pg_start_server
[ "$(pg_psql -At -c 'SELECT count(*) FROM people WHERE id = 5')" = 0 ] || sql_fail "the lost change is saved"
sql_log "the server stopped between commands: the next command says the connection is lost"

no_password
sql_log "the password is in no line that the engine wrote"
