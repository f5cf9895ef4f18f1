#!/usr/bin/env bash
# The console on a database server: kovapi.exe started with a connection string to a PostgreSQL
# server of the test's own, a session typed with real keys (accented text, a query, SAVE), and psql
# reads what was saved; a slow statement in the Stop window, stopped with Esc, which keeps the
# change before it; closed with a change unsaved, the engine asks as for a file, and No discards it.
# The password is in none of the panes and no box.
#   odbc_session.sh   (KOV_E2E_ENGINE names the shipped engine)
# shellcheck source=tests/odbc/pg.sh
source "$(dirname "$0")/../odbc/pg.sh"
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"

pg_start
e2e_setup
e2e_on_exit() {
    pg_cleanup
}
nl='\x0D\x0A'

# Without the password: under Wine no dialog can ask for it, so the start is refused with the
# server's answer in the engine's box, the string in it masked; then the console's own box.
e2e_start "${PG_CONNECTION%%;PWD=*};PWD={wrong;one}"
box=$(drv box "$E2E_WAIT" press) || e2e_fail "no message box for the wrong password"
case $box in
*"text=Cannot connect with DRIVER=$PG_DRIVER;SERVER=127.0.0.1;PORT=$PG_PORT;DATABASE=$PG_DATABASE;UID=$PG_USER;PWD=***:\x0AError 08001: "*"password authentication failed"*) ;;
*) e2e_fail "the box for a wrong password: $box" ;;
esac
[[ "$box" != *wrong* ]] || e2e_fail "the box shows the password: $box"
box=$(drv box "$E2E_WAIT" press) || e2e_fail "no box of the console after the refused start"
[[ "$box" == *"text=Cannot initialize the DBMS engine"* ]] || e2e_fail "the console's box: $box"
e2e_expect_exit 0
e2e_log "a wrong password: one box with the server's answer, the password masked"

e2e_start "$PG_CONNECTION"
e2e_wait_window
e2e_focus_window
e2e_run 'CREATE TABLE city (name varchar(30) NOT NULL, people integer);'
e2e_run "INSERT INTO city VALUES ('Köln', 1084000), ('Genève', 203000);"
e2e_run 'SELECT name, people FROM city ORDER BY people DESC;'
e2e_run 'SAVE'
e2e_run "INSERT INTO city VALUES ('never saved', 1);"
out=$(e2e_pane output)
case $out in
"PostgreSQL 15"*" on 127.0.0.1, database $PG_DATABASE, user $PG_USER (ODBC driver psqlodbcw.so "*"): 0 tables${nl}"*) ;;
*) e2e_fail "the start line: ${out:0:300}" ;;
esac
want="> SELECT name, people FROM city ORDER BY people DESC;${nl}name     people${nl}------  -------${nl}"\
"K\\xF6ln    1084000${nl}Gen\\xE8ve   203000${nl}(2 rows)${nl}> SAVE${nl}Saved 2 statements' changes.${nl}"
[[ "$out" == *"$want"* ]] || e2e_fail "output window: got '$out', expected it to hold '$want'"
# A statement that runs for seconds: the Stop window shows it, and stopping it keeps the unsaved
# insert (the engine's savepoint undoes the command alone); Esc stops it.
slow="INSERT INTO city SELECT 'slow', 1 FROM pg_sleep(20);"
e2e_type "$slow"
e2e_key ctrl+r
stop=$(drv stop-window 10) || e2e_fail "no Stop window over ODBC"
e2e_expect_eq "the Stop window's statement" "$(sed -n 's/^statement=//p' <<<"$stop")" "$slow"
[[ $(sed -n 's/^cost=//p' <<<"$stop") != *discards* ]] || e2e_fail "the Stop window's cost: $stop"
e2e_key Escape
drv stop-window 5 gone || e2e_fail "the Stop window stays after Esc"
e2e_wait_for "the console to take the stop" e2e_pane_has side 'stopped'
e2e_pane_has output "Stopped by the user: 1 statement's changes are unsaved (SAVE keeps them)." ||
    e2e_fail "after the stop: $(e2e_pane output | tail -c 400)"
e2e_wait_for "the focus back in the input window" e2e_is focus input
e2e_key ctrl+End
xdotool key --delay 5 --repeat ${#slow} BackSpace
e2e_wait_for "the input window to be empty" e2e_pane_is input ''
for pane in input output side; do
    [[ "$(e2e_pane "$pane")" != *S3cr* ]] || e2e_fail "the password is shown in the $pane window"
done
e2e_key alt+f
e2e_key x
# The question at close, as for a file, with the string masked; No discards the unsaved insert.
box=$(drv box "$E2E_WAIT" press no) || e2e_fail "no question at close"
case $box in
*"text=Save the changes to DRIVER=$PG_DRIVER;SERVER=127.0.0.1;PORT=$PG_PORT;DATABASE=$PG_DATABASE;UID=$PG_USER;PWD=*** before closing?"*) ;;
*) e2e_fail "the question at close: $box" ;;
esac
e2e_expect_exit 0
got=$(pg_psql -At -F '|' -c 'SELECT name, people FROM city ORDER BY name')
e2e_expect_eq "the rows psql reads" "$got" "Genève|203000
Köln|1084000"
e2e_log "psql reads the rows saved through the console"
