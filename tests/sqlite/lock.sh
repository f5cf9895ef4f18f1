#!/usr/bin/env bash
# Debian's sqlite3 shell holds the database in an exclusive transaction while the engine has it open:
# .tables, .schema and .indexes then fail with SQLite's "database is locked", as a query does, instead
# of showing an empty catalog; once the shell lets go they answer again.
# shellcheck source=tests/sqlite/lib.sh
source "$(dirname "$0")/lib.sh"

sql_workdir lock
cd "$SQL_DIR" || exit 1
sql_shell held.db "CREATE TABLE t(a); CREATE INDEX t_a ON t(a); INSERT INTO t VALUES (1);"

# The engine opens the file first, then waits for the lock to be held, then for it to be let go.
{
    echo '@init held.db'
    echo '@exec'
    echo '.tables'
    echo '@await locked'
    for command in .tables .schema '.indexes t' 'SELECT count(*) FROM t;'; do
        echo '@exec'
        echo "$command"
    done
    echo '@await released'
    echo '@exec'
    echo '.tables'
    echo '@stop'
} >locked.txt
# shellcheck disable=SC2046
$(sql_driver_command) locked.txt >locked.txt.out 2>locked.txt.err &
driver=$!

mkfifo holder.in
"$SQLITE3" -batch -cmd ".timeout 10000" held.db <holder.in >holder.out 2>&1 &
holder=$!
exec 3>holder.in
stop_holder() {
    exec 3>&- 2>/dev/null || true
    wait "$holder" 2>/dev/null || true
}
# On a failure the driver, still waiting, is ended too.
trap 'stop_holder; kill "$driver" 2>/dev/null || true' EXIT

for _ in $(seq 600); do
    grep -aqx 'exec 1' locked.txt.out 2>/dev/null && break
    kill -0 "$driver" 2>/dev/null || break
    sleep 0.1
done
grep -aqx 'exec 1' locked.txt.out || sql_fail "the engine did not open the file: $(cat locked.txt.out locked.txt.err)"
echo 'BEGIN EXCLUSIVE;' >&3
# Held once a reader that does not wait is refused.
for _ in $(seq 100); do
    "$SQLITE3" -batch held.db 'SELECT count(*) FROM t;' >/dev/null 2>&1 || break
    sleep 0.1
done
"$SQLITE3" -batch held.db 'SELECT count(*) FROM t;' >/dev/null 2>&1 && sql_fail "sqlite3 took no exclusive lock"
touch locked
for _ in $(seq 600); do
    [ "$(grep -ac '^exec ' locked.txt.out)" -ge 5 ] && break
    kill -0 "$driver" 2>/dev/null || break
    sleep 0.1
done
echo 'ROLLBACK;' >&3
stop_holder
touch released
wait "$driver" || sql_fail "the driver ended with $?: $(cat locked.txt.err)"

got=$(sed -n '/^await locked$/,/^await released$/p' locked.txt.out | grep -a -e '^out ' -e '^exec ')
want="out > .tables
out Error: database is locked
exec 0
out > .schema
out Error: database is locked
exec 0
out > .indexes t
out Error: database is locked
exec 0
out > SELECT count(*) FROM t;
out Error: database is locked
exec 0"
[ "$got" = "$want" ] || sql_fail "while sqlite3 holds the file, the engine answers
$got
expected
$want"
got=$(sed -n '/^await released$/,$p' locked.txt.out | grep -a -e '^out ' -e '^exec ')
want="out > .tables
out t
exec 1"
[ "$got" = "$want" ] || sql_fail "after sqlite3 let go, the engine answers
$got"
sql_log "while sqlite3 holds an exclusive lock, .tables, .schema and .indexes say: database is locked"
