#!/usr/bin/env bash
# The engine's process killed at random moments during the SAVE of a large transaction, many times
# over: after every kill Debian's sqlite3 shell must find the file intact (PRAGMA integrity_check)
# and holding either every change of the transaction or none of them. Two transactions: one whose
# pages spill into the file before SAVE (the cache is small) and one held in memory until SAVE writes
# it all. Each kill waits for the driver's line before SAVE, then a random delay of up to a little
# more than an unkilled SAVE takes; the lines the process wrote show whether SAVE had returned.
#   crash.sh [SECONDS [WORKERS]]   kill for about SECONDS (default 30), WORKERS processes at once (3)
# shellcheck source=tests/sqlite/lib.sh
source "$(dirname "$0")/lib.sh"

seconds=${1:-30}
workers=${2:-3}
sql_workdir crash

old_rows=20000
new_rows=50000
sql_shell "$SQL_DIR/base.db" "CREATE TABLE t(id INTEGER PRIMARY KEY, n INTEGER, pad BLOB);
    WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < $old_rows)
    INSERT INTO t SELECT x, x, randomblob(200) FROM c;"
# What the file holds: the rows and the sum of n, which the transaction changes in every row.
state_query="PRAGMA integrity_check; SELECT count(*) || '|' || sum(n) FROM t;"
none=$(sql_shell "$SQL_DIR/base.db" "SELECT count(*) || '|' || sum(n) FROM t;")

for scenario in spilled held; do
    {
        echo "@init kov.db"
        echo "@exec"
        [ "$scenario" = held ] && echo "PRAGMA cache_size = -400000;"
        echo "UPDATE t SET n = n + 1;"
        echo "WITH RECURSIVE c(x) AS (SELECT $((old_rows + 1)) UNION ALL SELECT x + 1 FROM c" \
            "WHERE x < $((old_rows + new_rows))) INSERT INTO t SELECT x, x, randomblob(200) FROM c;"
        echo "@exec"
        echo "SAVE"
        echo "@stop"
    } >"$SQL_DIR/$scenario.txt"
done

now_us() {
    echo "${EPOCHREALTIME//[!0-9]/}"
}

seconds_text() {
    printf '%d.%06d' $(($1 / 1000000)) $(($1 % 1000000))
}

# Runs a scenario in folder DIR on a fresh copy of the base and kills the process DELAY_US after
# the driver said it calls SAVE. Sets LANDED (during: SAVE had not returned; after), RC (the exit
# status), SAVE_US (how long SAVE took when it returned before the kill) and JOURNAL (whether a
# journal was left beside the file).
kill_once() {
    local dir=$1 scenario=$2 delay=$3 fifo=$1/lines
    rm -f "$dir/kov.db" "$dir/kov.db-journal" "$fifo"
    cp "$SQL_DIR/base.db" "$dir/kov.db"
    mkfifo "$fifo"
    # shellcheck disable=SC2046
    (cd "$dir" && exec $(sql_driver_command) "../$scenario.txt" >"$fifo" 2>"$dir/err") &
    local pid=$! fd line calls=0 start left rc pending=""
    exec {fd}<"$fifo"
    while [ "$calls" -lt 2 ]; do
        if ! IFS= read -r -t 120 -u "$fd" line; then
            kill -KILL "$pid" 2>/dev/null || true
            cat "$dir/err" >&2
            sql_fail "$scenario: the driver never reached SAVE"
        fi
        [ "$line" = "call exec" ] && calls=$((calls + 1))
    done
    start=$(now_us)
    SAVE_US=-1
    while :; do
        left=$((delay - ($(now_us) - start)))
        [ "$left" -gt 0 ] || break
        rc=0
        IFS= read -r -t "$(seconds_text "$left")" -u "$fd" line || rc=$?
        if [ "$rc" -gt 128 ]; then
            # The delay ran out, maybe inside a line: read keeps what it had, the rest comes next.
            pending+=$line
            continue
        fi
        line=$pending$line
        pending=""
        # Else the process has closed its output.
        [ "$rc" -eq 0 ] || break
        case $line in
        "exec "*) [ "$SAVE_US" -ge 0 ] || SAVE_US=$(($(now_us) - start)) ;;
        esac
    done
    kill -KILL "$pid" 2>/dev/null || true
    RC=0
    { wait "$pid"; } 2>/dev/null || RC=$?
    while IFS= read -r -t 10 -u "$fd" line; do
        line=$pending$line
        pending=""
        case $line in
        "exec "*) [ "$SAVE_US" -ge 0 ] || SAVE_US=0 ;;
        esac
    done
    exec {fd}<&-
    LANDED=during
    [ "$SAVE_US" -ge 0 ] && LANDED=after
    JOURNAL=no
    [ -e "$dir/kov.db-journal" ] && JOURNAL=yes
    return 0
}

# The file's state after a kill: all, none, or the shell's answer when it is neither.
outcome() {
    local got
    got=$(sql_shell "$1/kov.db" "$state_query" 2>&1) || true
    if [ "$got" = "ok"$'\n'"$none" ]; then
        echo none
    elif [ "$got" = "ok"$'\n'"$all" ]; then
        echo all
    else
        echo "${got//$'\n'/ }"
    fi
}

# How long an unkilled SAVE takes in each scenario, and the state after it.
mkdir -p "$SQL_DIR/calibrate"
cp "$SQL_DIR/$(basename "$SQL_DRIVER")" "$SQL_DIR/calibrate/"
[ "$SQL_TIER" = wine ] && cp "$SQL_DIR/kovdbms.dll" "$SQL_DIR/calibrate/"
declare -A window
all=""
for scenario in spilled held; do
    kill_once "$SQL_DIR/calibrate" "$scenario" 120000000
    [ "$LANDED" = after ] || sql_fail "$scenario: an unkilled SAVE did not return"
    window[$scenario]=$SAVE_US
    got=$(sql_shell "$SQL_DIR/calibrate/kov.db" "$state_query")
    [ "$got" != "ok"$'\n'"$none" ] || sql_fail "$scenario: SAVE left the file unchanged"
    [ -z "$all" ] || [ "ok"$'\n'"$all" = "$got" ] || sql_fail "$scenario: a different state after SAVE: $got"
    all=${got#ok$'\n'}
    [ "${all%%|*}" = $((old_rows + new_rows)) ] || sql_fail "$scenario: $all rows after SAVE"
    sql_log "$scenario: an unkilled SAVE took $((SAVE_US / 1000)) ms; the state before: $none, after: $all"
done

worker() {
    local n=$1 until=$2 dir=$SQL_DIR/w$1 i=0 scenario delay result
    mkdir -p "$dir"
    cp "$SQL_DIR/$(basename "$SQL_DRIVER")" "$dir/"
    [ "$SQL_TIER" = wine ] && cp "$SQL_DIR/kovdbms.dll" "$dir/"
    RANDOM=$((n * 7919 + $$))
    : >"$dir/tally"
    while [ "$(now_us)" -lt "$until" ]; do
        scenario=$([ $((i % 2)) -eq 0 ] && echo spilled || echo held)
        # Up to 1.25 times the unkilled SAVE: most kills land inside it, some just after it.
        delay=$(((RANDOM * 32768 + RANDOM) % (window[$scenario] * 5 / 4 + 1)))
        kill_once "$dir" "$scenario" "$delay"
        result=$(outcome "$dir")
        echo "$scenario $LANDED $(case $result in all | none) echo "$result" ;; *) echo broken ;; esac)" \
            "$JOURNAL $RC $((delay / 1000))" >>"$dir/tally"
        case $result in
        all | none) ;;
        *)
            cp "$dir/kov.db" "$dir/broken-$i.db"
            sql_fail "$scenario: killed $((delay / 1000)) ms into SAVE ($LANDED), sqlite3 says: $result"
            ;;
        esac
        if [ "$LANDED" = after ] && [ "$result" != all ]; then
            sql_fail "$scenario: SAVE had returned, yet the file holds none of its changes"
        fi
        if [ "$LANDED" = during ] && [ "$RC" -ne 137 ]; then
            cat "$dir/err" >&2
            sql_fail "$scenario: the process ended with $RC during SAVE, not by the kill"
        fi
        i=$((i + 1))
    done
}

started=$(now_us)
until=$((started + seconds * 1000000))
pids=()
for n in $(seq 1 "$workers"); do
    worker "$n" "$until" &
    pids+=($!)
done
failed=0
for pid in "${pids[@]}"; do
    wait "$pid" || failed=1
done
cat "$SQL_DIR"/w*/tally >"$SQL_DIR/tally"
took=$((($(now_us) - started) / 1000000))

count() {
    awk -v s="${1:-}" -v l="${2:-}" -v o="${3:-}" -v j="${4:-}" \
        '(s == "" || $1 == s) && (l == "" || $2 == l) && (o == "" || $3 == o) && (j == "" || $4 == j) { n++ }
         END { print n + 0 }' "$SQL_DIR/tally"
}
echo "crash ($SQL_TIER): $(count) kills in $took s by $workers processes at once; every file checked with sqlite3"
# The delays of the kills that landed inside SAVE, in ms: "first to last".
span() {
    awk -v s="$1" '$1 == s && $2 == "during" { if (n++ == 0 || $6 < lo) lo = $6; if ($6 > hi) hi = $6 }
        END { print (n ? lo " to " hi : "none") }' "$SQL_DIR/tally"
}
for scenario in spilled held; do
    echo "  $scenario (unkilled SAVE $((window[$scenario] / 1000)) ms): $(count "$scenario") kills;" \
        "$(count "$scenario" during) during SAVE ($(span "$scenario") ms into it):" \
        "none $(count "$scenario" during none) (a hot journal left $(count "$scenario" during none yes))," \
        "all $(count "$scenario" during all); $(count "$scenario" after) after SAVE returned:" \
        "all $(count "$scenario" after all)"
done
echo "  intact and all-or-none: $(($(count '' '' all) + $(count '' '' none))) of $(count)"
[ "$failed" -eq 0 ] || sql_fail "a kill failed its check (above)"
kills=$(count)
during=$(count '' during)
[ "$kills" -ge 6 ] || sql_fail "only $kills kills in $seconds s"
if [ "$during" -lt 3 ] || [ $((during * 3)) -lt "$kills" ]; then
    sql_fail "only $during of $kills kills landed while SAVE ran"
fi
rm -rf "$SQL_DIR"/w* "$SQL_DIR/calibrate"
