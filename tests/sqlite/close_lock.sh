#!/usr/bin/env bash
# Unsaved changes at Stop while Debian's sqlite3 reads the same file: the question answered Yes, the
# save waits for the other program's lock (longer than a typed statement does), fails, and asks
# again; trying again (Yes) saves once sqlite3 has let go, and sqlite3 then reads the row.
# shellcheck source=tests/sqlite/lib.sh
source "$(dirname "$0")/lib.sh"

sql_workdir close_lock
cd "$SQL_DIR" || exit 1
sql_shell held.db "CREATE TABLE t(a); INSERT INTO t VALUES (1);"
# A reader's transaction, open for 14 s: it keeps its shared lock, which a save must wait out.
{
    echo "BEGIN;"
    echo "SELECT count(*) FROM t;"
    sleep 14
    echo "COMMIT;"
} | "$SQLITE3" -batch held.db >holder.out &
holder=$!
sleep 1
{
    echo '@init held.db'
    echo '@exec'
    echo "INSERT INTO t VALUES (2);"
    echo '@answer yes'
    echo '@answer retry'
    echo '@answer cancel'
    echo '@stop'
} >close.txt
sql_drive close.txt
wait "$holder"
got=$(grep -aE '^(box|out Error|out Saving|out Saved|out Not saved|stop)' close.txt.out | sed -E 's/^box Save the changes to .*held.db before/box Save the changes before/; s/^box The changes to .*held.db could not be saved/box The changes could not be saved/')
want="box Save the changes before closing?  1 statement's changes are unsaved: Yes saves them, No discards them.
out Saving 1 statement's changes before closing.
out Error: database is locked
box The changes could not be saved: database is locked.  Try again? Yes tries to save them again; No closes without them, and 1 statement's changes are discarded.
out Saving again.
out Saved 1 statement's changes.
stop 1"
[ "$got" = "$want" ] || sql_fail "the close with sqlite3 reading went:
$got
expected:
$want"
got=$(sql_shell held.db "PRAGMA integrity_check; SELECT group_concat(a) FROM t;")
[ "$got" = "ok
1,2" ] || sql_fail "sqlite3 reads the file saved at Stop as: $got"
sql_log "the save at close waited for sqlite3's lock, asked again, and saved when tried again"
