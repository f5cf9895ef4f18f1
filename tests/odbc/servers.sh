#!/usr/bin/env bash
# The ODBC back end over either server (KOV_ODBC_SERVER: pg or mariadb, one CTest entry each), read
# back with the server's own client: the start line names the product; a table made and saved,
# accented text inserted and read back by the client after SAVE and not before; ROLLBACK discards;
# a command whose last statement fails keeps nothing of itself while an earlier command's unsaved row
# stays for SAVE; a wrong password is said plainly, the connection string masked; on PostgreSQL a
# password given inside psqlODBC's pqopt={...} is masked too; .read, .once (CSV read by Python's csv
# module), .mode and .nullvalue; .import into a table; the server's error with its DETAIL and its notices a line each; the
# password is in no line that the engine wrote.
# shellcheck source=tests/sqlite/lib.sh
source "$(dirname "$0")/../sqlite/lib.sh"
# shellcheck source=tests/odbc/server.sh
source "$(dirname "$0")/server.sh"

srv_start
sql_workdir "odbc-servers-$SRV_NAME"
cd "$SQL_DIR" || exit 1
to_console() { iconv -f UTF-8 -t CP1252; }
from_console() { iconv -f CP1252 -t UTF-8; }
lines() { from_console <"$SQL_DIR/$1.out"; }
expect_line() { # FILE LINE: the exact line is there
    lines "$1" | grep -F -x -q -- "$2" || sql_fail "$SRV_NAME: $1: no line [$2] in:
$(lines "$1")"
}
expect_query() { # SQL ROWS: the server's client reads these rows
    local got
    got=$(srv_query "$1")
    [ "$got" = "$2" ] || sql_fail "$SRV_NAME: the client reads for [$1]:
$got
expected:
$2"
}

# What differs between the servers: the words of a refused password.
case $SRV_NAME in
pg) wrong_password='^out Error 08001: .*password authentication failed for user "kovtester"' ;;
mariadb) wrong_password="^out Error 28000: .*Access denied for user 'kovtester'@'127.0.0.1' \(using password: YES\)" ;;
esac

# --- A session: the table saved, accented rows read by the client only after SAVE ---
{
    echo '@acp 1252'
    echo "@init $SRV_CONNECTION"
    echo '@exec'
    echo "CREATE TABLE people(id int PRIMARY KEY, name varchar(40) NOT NULL, score numeric(8,2));"
    echo '@exec'
    echo 'SAVE'
    echo '@exec'
    echo "INSERT INTO people VALUES (1, 'Zoë Ångström', 9.5), (2, 'O''Brien', -1.25);"
    echo "UPDATE people SET score = score * 2 WHERE id = 1;"
    echo '@await checked_unsaved.flag'
    echo '@exec'
    echo "SELECT id, name, score FROM people ORDER BY id;"
    echo '@exec'
    echo 'SAVE'
    echo '@stop'
} | to_console >session.txt
(
    for _ in $(seq 600); do
        [ "$(grep -c -x 'exec 1' session.txt.out 2>/dev/null)" = 3 ] && break
        sleep 0.1
    done
    srv_query "SELECT count(*) FROM people" >unsaved_count.txt 2>&1
    touch checked_unsaved.flag
) &
checker=$!
sql_drive session.txt
wait "$checker"
expect_line session.txt 'init 1'
lines session.txt | grep -q "^out $SRV_PRODUCT [0-9]" || sql_fail "$SRV_NAME: the start line: $(lines session.txt | head -n 3)"
expect_line session.txt 'out 2 rows changed.'
expect_line session.txt 'out 1 row changed.'
expect_line session.txt "out Saved 2 statements' changes."
expect_line session.txt 'stop 1'
[ "$(cat unsaved_count.txt)" = 0 ] || sql_fail "$SRV_NAME: the client saw unsaved rows: $(cat unsaved_count.txt)"
tables=$(sql_tables session.txt.out | from_console)
[ "$tables" = "id|name|score
1|Zoë Ångström|19.00
2|O'Brien|-1.25" ] || sql_fail "$SRV_NAME: the result table:
$tables"
expect_query "SELECT id, name, score FROM people ORDER BY id" "1|Zoë Ångström|19.00
2|O'Brien|-1.25"
sql_log "$SRV_NAME: saved rows read by the client with their accented text; nothing seen before SAVE"

# --- ROLLBACK discards; a failed command keeps nothing of itself, an earlier one's row stays ---
{
    echo "@init $SRV_CONNECTION"
    echo '@exec'
    echo "INSERT INTO people VALUES (3, 'rolled back', 0);"
    echo '@exec'
    echo 'ROLLBACK;'
    echo '@exec'
    echo "INSERT INTO people VALUES (4, 'kept', 4);"
    echo '@exec'
    echo "INSERT INTO people VALUES (5, 'undone', 5);"
    echo "UPDATE people SET score = 0 WHERE id = 4;"
    echo "INSERT INTO people VALUES (1, 'twice', 0);"
    echo '@exec'
    echo 'SAVE'
    echo '@stop'
} >undo.txt
sql_drive undo.txt
expect_line undo.txt "out Rolled back: 1 statement's changes discarded."
expect_line undo.txt 'out Nothing of this command was kept: statement 3 failed.'
expect_line undo.txt "out Saved 1 statement's changes."
expect_query "SELECT id, name, score FROM people WHERE id > 2 ORDER BY id" "4|kept|4.00"
sql_log "$SRV_NAME: ROLLBACK discards; a failed command kept nothing of itself, SAVE saved the earlier row"

# --- A wrong password: said plainly in the pane and the box, the string masked ---
{
    echo "@init ${SRV_CONNECTION/PWD=\{*\}/PWD=\{wr;ong\}}"
    echo '@exec'
    echo 'SELECT 1;'
} >wrongpw.txt
sql_drive wrongpw.txt
expect_line wrongpw.txt 'init 0'
expect_line wrongpw.txt "out Cannot connect with DRIVER=$SRV_DRIVER;SERVER=127.0.0.1;PORT=$SRV_PORT;DATABASE=kovtest;UID=kovtester;PWD=***:"
lines wrongpw.txt | grep -E -q -- "$wrong_password" || sql_fail "$SRV_NAME: wrong password: $(lines wrongpw.txt)"
lines wrongpw.txt | grep -q '^box .*kovtester' || sql_fail "$SRV_NAME: no box for the wrong password: $(lines wrongpw.txt)"
expect_line wrongpw.txt 'out No database is open.'
grep -q 'wr;ong' wrongpw.txt.out && sql_fail "$SRV_NAME: the wrong password is shown"
sql_log "$SRV_NAME: a wrong password: the driver's SQLSTATE and message, the password masked"

# --- psqlODBC's pqopt: a password given to libpq inside another value is masked too ---
if [ "$SRV_NAME" = pg ]; then
    pqopt="DRIVER=$SRV_DRIVER;SERVER=127.0.0.1;PORT=$SRV_PORT;DATABASE=kovtest;UID=kovtester;pqopt={password=${SRV_PASSWORD//\}/\}\}} sslmode=disable}"
    {
        echo "@init $pqopt"
        echo '@exec'
        echo "INSERT INTO people VALUES (6, 'asked', 6);"
        echo '@answer no'
        echo '@stop'
        echo "@init ${pqopt/password=S3cr/password=wrong}"
    } >pqopt.txt
    sql_drive pqopt.txt
    expect_line pqopt.txt 'init 1'
    shown="DRIVER=$SRV_DRIVER;SERVER=127.0.0.1;PORT=$SRV_PORT;DATABASE=kovtest;UID=kovtester;pqopt={password=*** sslmode=disable}"
    expect_line pqopt.txt "box Save the changes to $shown before closing?  1 statement's changes are unsaved: Yes saves them, No discards them."
    expect_line pqopt.txt 'init 0'
    expect_line pqopt.txt "out Cannot connect with $shown:"
    sql_log "pg: a password inside pqopt={...} connects and is masked in the close question and the error line"
fi

# --- Data in and out: .read runs a file, .once writes a result as CSV that Python's csv module reads
# as the client reads the table, .mode list and .nullvalue show a result their way ---
printf '%s\n' "INSERT INTO people VALUES (7, 'from, a \"file\"', NULL);" >setup.sql
{
    echo "@init $SRV_CONNECTION"
    echo '@exec'
    echo '.read setup.sql'
    echo '@exec'
    echo '.once people.csv'
    echo '@exec'
    echo 'SELECT id, name, score FROM people ORDER BY id;'
    echo '@exec'
    echo '.mode list'
    echo '.nullvalue -'
    echo 'SELECT name, score FROM people WHERE id = 7;'
    echo '@exec'
    echo 'SAVE'
    echo '@stop'
} >data.txt
sql_drive data.txt
lines data.txt | grep -q "^out 4 rows written to .*people.csv\.$" || sql_fail "$SRV_NAME: the .once line: $(lines data.txt)"
expect_line data.txt 'out from, a "file"|-'
expect_line data.txt "out Saved 1 statement's changes."
got=$(python3 -c 'import csv, sys
with open(sys.argv[1], newline="", encoding="utf-8") as f:
    rows = list(csv.reader(f))
print("\n".join("|".join(r) for r in rows[1:]))' people.csv)
as_text=$([ "$SRV_NAME" = pg ] && echo 'score::text' || echo 'CAST(score AS CHAR)')
want=$(srv_query "SELECT id, name, coalesce($as_text, '') FROM people ORDER BY id")
[ "$got" = "$want" ] || sql_fail "$SRV_NAME: the CSV as Python's csv reads it:
$got
the client reads:
$want"
[ "$(head -n 1 people.csv | tr -d '\r')" = "id,name,score" ] || sql_fail "$SRV_NAME: the CSV header: $(head -n 1 people.csv)"
sql_log "$SRV_NAME: .read, .once read back by Python's csv as the client reads the table, .mode list and .nullvalue"

# --- .import into a server's table: quoted fields and accented text read back by the client; a row
# with the wrong number of fields imports nothing; on PostgreSQL a new table made from the header,
# on MariaDB, whose CREATE TABLE commits by itself, refused with what to do ---
printf '%s\r\n' 'id,name,note' '1,"Zoë, the first","say ""hi"""' '2,plain,' >import.csv
printf '%s\n' 'id,name,note' '3,three,x' '4,four' >import_bad.csv
srv_query "CREATE TABLE imported(id int PRIMARY KEY, name varchar(40), note varchar(40))" >/dev/null
{
    echo "@init $SRV_CONNECTION"
    echo '@exec'
    echo '.import --skip 1 import.csv imported'
    echo '@exec'
    echo '.import --skip 1 import_bad.csv imported'
    echo '@exec'
    echo '.import import.csv fresh'
    echo '@exec'
    echo 'SAVE'
    echo '@stop'
} >import.txt
sql_drive import.txt
lines import.txt | grep -q "^out Imported 2 rows into imported from .*import.csv\.$" || sql_fail "$SRV_NAME: .import: $(lines import.txt)"
lines import.txt | grep -q '^out Error: .*import_bad.csv line 3 has 2 fields, the table imported has 3. Nothing was imported.$' ||
    sql_fail "$SRV_NAME: a bad row: $(lines import.txt)"
expect_query "SELECT id, name, note FROM imported ORDER BY id" '1|Zoë, the first|say "hi"
2|plain|'
if [ "$SRV_NAME" = pg ]; then
    lines import.txt | grep -q "^out Imported 2 rows into fresh (a new table of 3 columns named by the header row)" ||
        sql_fail "pg: .import into a new table: $(lines import.txt)"
    expect_query "SELECT id, name FROM fresh ORDER BY id" "1|Zoë, the first
2|plain"
else
    lines import.txt | grep -q "^out Error: cannot make the table fresh: this server commits a CREATE TABLE by itself" ||
        sql_fail "mariadb: .import into a new table: $(lines import.txt)"
fi
sql_log "$SRV_NAME: .import into a table the client reads back; a bad row imports nothing"

# --- The server's words: an error with its DETAIL line; on PostgreSQL each notice a line with its
# severity ---
{
    echo "@init $SRV_CONNECTION"
    echo '@exec'
    if [ "$SRV_NAME" = pg ]; then
        echo "DO \$\$ BEGIN RAISE NOTICE 'first'; RAISE WARNING 'second' USING DETAIL = 'the detail'; END \$\$;"
    fi
    echo '@exec'
    echo "INSERT INTO people VALUES (1, 'twice', 0);"
    echo '@stop'
} >words.txt
sql_drive words.txt
if [ "$SRV_NAME" = pg ]; then
    expect_line words.txt 'out NOTICE: first'
    expect_line words.txt 'out WARNING: second'
    expect_line words.txt 'out DETAIL: the detail'
    expect_line words.txt 'out Error 23505: duplicate key value violates unique constraint "people_pkey"'
    expect_line words.txt 'out DETAIL: Key (id)=(1) already exists.'
else
    expect_line words.txt "out Error 23000: Duplicate entry '1' for key 'PRIMARY'"
fi
sql_log "$SRV_NAME: the server's error with its detail, each notice a line"

for f in "$SQL_DIR"/*.out; do
    if grep -F -q -- "${SRV_PASSWORD:0:4}" "$f"; then
        sql_fail "$SRV_NAME: the password is in what the engine wrote ($f)"
    fi
done
sql_log "$SRV_NAME: the password is in no line that the engine wrote"
