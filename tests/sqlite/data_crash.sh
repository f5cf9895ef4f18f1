#!/usr/bin/env bash
# The engine's process killed at random moments while .once writes a large result and while .backup
# copies a database: each time, the target holds either its old content or the complete new one
# (never half a file), as sqlite3 and a line count see it. The delay runs from the moment the driver
# calls the command up to a little more than an unkilled run takes.
#   data_crash.sh [KILLS]   kills per command (default 8)
# shellcheck source=tests/sqlite/lib.sh
source "$(dirname "$0")/lib.sh"

kills=${1:-8}
sql_workdir data-crash
cd "$SQL_DIR" || exit 1
rows=150000
sql_shell big.db "CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT, pad TEXT);
    INSERT INTO t SELECT value, 'name, ' || value, printf('%080d', value) FROM generate_series(1, $rows);"
printf '@init big.db\n@exec\n.once out.csv\nSELECT * FROM t;\n@stop\n' >once.txt
printf '@init big.db\n@exec\n.backup copy.db\n@stop\n' >backup.txt
old_csv="old,content\r\n"
sql_shell old.db "CREATE TABLE old(x); INSERT INTO old VALUES ('old');"

reset_targets() {
    printf "$old_csv" >out.csv
    cp old.db copy.db
    rm -f out.csv.kov-new copy.db.kov-new copy.db.kov-new-journal
}

# What the target holds now: old, new, or something else (a failure).
state_of() {
    if [ "$1" = once ]; then
        if [ "$(cat out.csv)" = "$(printf "$old_csv")" ]; then
            echo old
        elif [ "$(wc -l <out.csv)" = $((rows + 1)) ] && [ "$(tail -c 2 out.csv | od -An -c | tr -d ' ')" = '\r\n' ] &&
            [ "$(head -1 out.csv)" = $'id,name,pad\r' ]; then
            echo new
        else
            echo "broken ($(wc -c <out.csv) bytes)"
        fi
    else
        local got
        got=$(sql_shell copy.db "PRAGMA integrity_check; SELECT name FROM sqlite_schema;" 2>&1 || true)
        case $got in
        $'ok\nold') echo old ;;
        $'ok\nt') [ "$(sql_shell copy.db "SELECT count(*) FROM t")" = "$rows" ] && echo new || echo "broken (rows)" ;;
        *) echo "broken ($got)" ;;
        esac
    fi
}

now_us() {
    echo "${EPOCHREALTIME//[!0-9]/}"
}

for command in once backup; do
    # An unkilled run gives the longest delay worth trying.
    reset_targets
    start=$(now_us)
    sql_drive "$command.txt"
    took=$(($(now_us) - start))
    [ "$(state_of "$command")" = new ] || sql_fail "$command: an unkilled run leaves $(state_of "$command")"
    declare -A seen=()
    for ((k = 0; k < kills; k++)); do
        reset_targets
        # shellcheck disable=SC2046
        (exec $(sql_driver_command) "$command.txt" >"$command.lines" 2>/dev/null) &
        pid=$!
        until grep -aq '^call exec$' "$command.lines" 2>/dev/null; do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.01
        done
        delay=$((RANDOM * RANDOM % (took + took / 4 + 1)))
        sleep "$(printf '%d.%06d' $((delay / 1000000)) $((delay % 1000000)))"
        kill -KILL "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
        state=$(state_of "$command")
        case $state in
        old | new) seen[$state]=$((${seen[$state]:-0} + 1)) ;;
        *) sql_fail "$command killed after $delay us leaves the target $state" ;;
        esac
    done
    sql_log "$command killed $kills times (an unkilled run takes $((took / 1000)) ms): old file ${seen[old]:-0} times, complete new file ${seen[new]:-0} times, never half a file"
    unset seen
done
