#!/usr/bin/env bash
# Debian's sqlite3 shell is writing to the database (an exclusive transaction) when the engine starts
# on it: the engine waits as the close waits to save, saying so, and opens the file once the shell is
# done; a shell that holds on for longer than that is said to be the reason, and nothing is changed.
# shellcheck source=tests/sqlite/lib.sh
source "$(dirname "$0")/lib.sh"

sql_workdir start_lock
cd "$SQL_DIR" || exit 1
sql_shell held.db "CREATE TABLE t(a); INSERT INTO t VALUES (1);"

holder=""
stop_holder() {
    exec 3>&- 2>/dev/null || true
    [ -n "$holder" ] && wait "$holder" 2>/dev/null || true
    holder=""
}
trap stop_holder EXIT
# The shell takes the exclusive lock and writes; held once a reader that does not wait is refused.
hold() {
    rm -f holder.in
    mkfifo holder.in
    "$SQLITE3" -batch held.db <holder.in >holder.out 2>&1 &
    holder=$!
    exec 3>holder.in
    echo 'BEGIN EXCLUSIVE; INSERT INTO t VALUES (2);' >&3
    for _ in $(seq 100); do
        "$SQLITE3" -batch held.db 'SELECT count(*) FROM t;' >/dev/null 2>&1 || return 0
        sleep 0.1
    done
    sql_fail "sqlite3 took no exclusive lock"
}

# Held for 3 s: the engine waits, then opens the file with the shell's row saved.
hold
printf '@init held.db\n@exec\nSELECT count(*) AS n FROM t;\n@stop\n' >waits.txt
# shellcheck disable=SC2046
(exec $(sql_driver_command) waits.txt >waits.txt.out 2>waits.txt.err) &
driver=$!
sleep 3
echo 'COMMIT;' >&3
stop_holder
wait "$driver" || sql_fail "the driver ended with $?: $(cat waits.txt.err)"
grep -aq '^out Another program is writing to .*held.db: waiting up to 10 s more for it to finish\.\.\.$' waits.txt.out ||
    sql_fail "the start does not say that it waits: $(cat waits.txt.out)"
grep -aqx 'init 1' waits.txt.out || sql_fail "the engine did not open the file: $(cat waits.txt.out)"
[ "$(grep -a -A4 '^out > SELECT count' waits.txt.out | sed -n 4p)" = "out 2" ] ||
    sql_fail "the engine does not read the shell's saved row: $(cat waits.txt.out)"
sql_log "a start while sqlite3 writes for 3 s waits, says so, and opens the file once it is done"

# Held for longer than the wait: the start is refused with the reason, and the file is not changed.
hold
printf '@init held.db\n@stop\n' >refused.txt
sql_drive refused.txt
echo 'ROLLBACK;' >&3
stop_holder
grep -aqx 'init 0' refused.txt.out || sql_fail "the start was not refused: $(cat refused.txt.out)"
grep -aq 'another program has been writing to it for more than 10 s and still holds it (database is locked); start KovAPI again once it is done' refused.txt.out ||
    sql_fail "the refusal does not say why: $(cat refused.txt.out)"
[ "$(sql_shell held.db 'SELECT count(*) FROM t')" = 2 ] || sql_fail "the file was changed"
sql_log "a start while sqlite3 holds on past the wait is refused with the reason"
