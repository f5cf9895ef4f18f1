#!/usr/bin/env bash
# A command over ODBC is all or nothing, against a PostgreSQL server of the test's own, read back with
# psql: a command of three statements whose third fails keeps nothing of itself while an earlier
# command's unsaved row stays and a later SAVE saves it; the corrected command run again inserts
# once; a SAVE inside a command keeps what came before it; the user's savepoints count what they
# undo. Both with psqlODBC's own rollback of a failed statement (its default) and without it
# (Protocol=7.4-0), where PostgreSQL holds the transaction aborted until the rollback to a savepoint;
# a string that asks psqlODBC to roll back the whole transaction at a failure (Protocol=7.4-1) is
# overruled by the engine, whose own savepoint keeps the earlier commands' work.
# shellcheck source=tests/sqlite/lib.sh
source "$(dirname "$0")/../sqlite/lib.sh"
# shellcheck source=tests/odbc/pg.sh
source "$(dirname "$0")/pg.sh"

pg_start
sql_workdir odbc-command
cd "$SQL_DIR" || exit 1

expect_line() { # FILE LINE: the exact line is there
    grep -F -x -q -- "$2" "$SQL_DIR/$1.out" || sql_fail "$1: no line [$2] in:
$(cat "$SQL_DIR/$1.out")"
}
expect_rows() { # TABLE ROWS: psql reads the saved rows as id|qty lines
    local got
    got=$(pg_psql -At -F '|' -c "SELECT id, qty FROM $1 ORDER BY id")
    [ "$got" = "$2" ] || sql_fail "psql reads $1:
$got
expected:
$2"
}

for mode in statement none; do
    table=stock_$mode
    connection=$PG_CONNECTION
    [ "$mode" = none ] && connection="$PG_CONNECTION;Protocol=7.4-0"
    {
        echo "@init $connection"
        echo '@exec'
        echo "CREATE TABLE $table(id int PRIMARY KEY, qty int NOT NULL);"
        echo "INSERT INTO $table VALUES (1, 10);"
        echo 'SAVE'
        echo '@exec'
        echo "INSERT INTO $table VALUES (2, 20);"
        echo '@exec'
        echo "INSERT INTO $table VALUES (3, 30);"
        echo "UPDATE $table SET qty = qty + 1 WHERE id = 1;"
        echo "INSERT INTO $table VALUES (1, 99);"
        echo '@exec'
        echo "SELECT id, qty FROM $table ORDER BY id;"
        echo 'SAVE'
        echo '@stop'
    } >"failed_$mode.txt"
    sql_drive "failed_$mode.txt"
    expect_line "failed_$mode.txt" 'out Nothing of this command was kept: statement 3 failed.'
    expect_line "failed_$mode.txt" 'side #3 failed, 2 ran'
    expect_line "failed_$mode.txt" "out Saved 1 statement's changes."
    expect_line "failed_$mode.txt" 'stop 1'
    [ "$(sql_tables "failed_$mode.txt.out")" = "id|qty
1|10
2|20" ] || sql_fail "$mode: the session's rows after the failed command: $(sql_tables "failed_$mode.txt.out")"
    expect_rows "$table" "1|10
2|20"
    sql_log "$mode: the failed command kept nothing of itself; the earlier command's row was saved by SAVE"

    # The corrected text run again: each change once; a SAVE inside a command ends its savepoint; the
    # user's savepoints.
    {
        echo "@init $connection"
        echo '@exec'
        echo "INSERT INTO $table VALUES (3, 30);"
        echo "UPDATE $table SET qty = qty + 1 WHERE id = 1;"
        echo "INSERT INTO $table VALUES (4, 40);"
        echo 'SAVE'
        echo '@exec'
        echo "INSERT INTO $table VALUES (5, 50);"
        echo 'SAVE'
        echo "INSERT INTO $table VALUES (6, 60);"
        echo "INSERT INTO $table VALUES (5, 0);"
        echo '@exec'
        echo "SAVEPOINT before_seven; INSERT INTO $table VALUES (7, 70);"
        echo '@exec'
        echo "ROLLBACK TO before_seven; INSERT INTO $table VALUES (8, 80); RELEASE before_seven;"
        echo '@exec'
        echo "INSERT INTO $table VALUES (9, 90); SAVEPOINT nine; INSERT INTO $table VALUES (8, 0);"
        echo '@exec'
        echo 'SAVE'
        echo '@stop'
    } >"rerun_$mode.txt"
    sql_drive "rerun_$mode.txt"
    expect_line "rerun_$mode.txt" "out Saved 3 statements' changes."
    expect_line "rerun_$mode.txt" 'out Nothing of this command after statement 2 was kept: statement 4 failed.'
    expect_line "rerun_$mode.txt" "out Rolled back to before_seven: 1 statement's changes undone."
    expect_line "rerun_$mode.txt" 'out Nothing of this command was kept: statement 3 failed.'
    expect_line "rerun_$mode.txt" "out Saved 1 statement's changes."
    expect_line "rerun_$mode.txt" 'stop 1'
    expect_rows "$table" "1|11
2|20
3|30
4|40
5|50
8|80"
    sql_log "$mode: the corrected command inserted once; SAVE inside a command and the user's savepoints"
done

# psqlODBC set to roll back the whole transaction at a failure: the engine's options come after the
# user's, so the failure undoes the command alone and the earlier command's row is saved.
{
    echo "@init $PG_CONNECTION;Protocol=7.4-1"
    echo '@exec'
    echo "CREATE TABLE whole(id int PRIMARY KEY, qty int NOT NULL); INSERT INTO whole VALUES (1, 10);"
    echo 'SAVE'
    echo '@exec'
    echo "INSERT INTO whole VALUES (2, 20);"
    echo '@exec'
    echo "INSERT INTO whole VALUES (3, 30); INSERT INTO whole VALUES (1, 0);"
    echo '@exec'
    echo 'SAVE'
    echo '@stop'
} >whole.txt
sql_drive whole.txt
expect_line whole.txt "out Nothing of this command was kept: statement 2 failed."
expect_line whole.txt "out Saved 1 statement's changes."
expect_rows whole "1|10
2|20"
sql_log "Protocol=7.4-1 in the string: the engine's savepoint still keeps the earlier command's work"
