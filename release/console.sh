# shellcheck shell=bash
# Sourced by the release tree's tests: the console as a user meets it, in a Wine prefix of the test's
# own, started from a folder, typed into through the X server and read by kovdriver.exe.
#   console_up WORK DRIVER   a fresh prefix in WORK/prefix, a display, Wine's session, the cleanup
#   console_start DIR EXE    start EXE (a Unix or a Windows path) with DIR as its working folder
#   console_session          wait for its window and greeting, run the session's commands
#   console_exit             File > Exit through the keyboard; the console must end with code 0
#   console_documents        the Unix path of the user's Documents in the prefix
#   fail TEXT                say what went wrong and what the console showed, and stop

# The engine's part, the only one that depends on the engine that ships: the commands typed (one a
# line), what the output pane ends with after each, what the side pane ends with after the last,
# how the database file that the session saves begins, and what Debian's sqlite3 shell reads from it
# afterwards.
KOV_SESSION_COMMANDS=('CREATE TABLE t(a); INSERT INTO t VALUES (42);' 'SELECT a FROM t;' 'SAVE')
KOV_SESSION_ANSWERS=('\r\n1 row changed.\r\n' '\r\n a\r\n--\r\n42\r\n(1 row)\r\n'
    "\\r\\nSaved 2 statements' changes.\\r\\n")
KOV_SESSION_SIDE='\r\nsaved\r\n'
KOV_DB_MAGIC='SQLite format 3'
KOV_DB_QUERY='SELECT a FROM t;'
KOV_DB_ROWS=42

CONSOLE_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
console_work="" console_driver="" console_pid=""
console_start_time=$EPOCHREALTIME console_phase=$EPOCHREALTIME

# How long each step took, for the test's log.
lap() {
    local now=$EPOCHREALTIME
    awk -v what="$1" -v now="$now" -v phase="$console_phase" -v start="$console_start_time" \
        'BEGIN { printf "%-44s %6.2f s (total %6.2f s)\n", what, now - phase, now - start }'
    console_phase=$now
}

drive() {
    wine "$console_driver" "$@" </dev/null
}

console_cleanup() {
    local rc=$?
    if [ -n "$console_pid" ] && kill -0 "$console_pid" 2>/dev/null; then
        kill "$console_pid" 2>/dev/null || true
    fi
    if [ "$rc" -ne 0 ] && [ -s "$console_work/kovapi.log" ]; then
        echo "--- what kovapi.exe wrote:" >&2
        cat "$console_work/kovapi.log" >&2
    fi
    kov_wine_down
    wineserver -w 2>/dev/null || true
    rm -rf "$console_work"
}

fail() {
    echo "FAIL: $*" >&2
    if [ -n "$console_pid" ] && ! kill -0 "$console_pid" 2>/dev/null; then
        local rc=0
        wait "$console_pid" || rc=$?
        console_pid=""
        echo "kovapi.exe has ended with exit code $rc" >&2
    fi
    if [ -n "$console_pid" ]; then
        echo "--- top-level windows:" >&2
        drive windows >&2 || true
        echo "--- the panes:" >&2
        drive panes >&2 || true
    fi
    if import -window root "$PWD/$(basename "$0" .sh)-failure.png" 2>/dev/null; then
        echo "--- the screen: $PWD/$(basename "$0" .sh)-failure.png" >&2
    fi
    exit 1
}

console_up() {
    console_work=$1 console_driver=$2
    export KOV_WINEPREFIX=$console_work/prefix
    # shellcheck source=../scripts/wine-env.sh
    source "$CONSOLE_ROOT/scripts/wine-env.sh"
    trap console_cleanup EXIT
    # A display that the caller started stays up: only one started here is stopped at the end.
    unset KOV_XVFB_PID
    kov_display
    kov_wine_up
}

console_start() {
    local dir=$1 exe=$2
    (cd "$dir" && exec wine "$exe") >>"$console_work/kovapi.log" 2>&1 </dev/null &
    console_pid=$!
}

# Types one command and runs it with Ctrl+R; the engine accepts it and the input pane is emptied.
console_run() {
    xdotool type --delay 20 "$1"
    drive wait input equals "$1" 5 || fail "the input pane did not receive \"$1\""
    xdotool key ctrl+r
    drive wait input equals '' 5 || fail "\"$1\" was not accepted (the input pane was not emptied)"
}

console_session() {
    local i xid=""
    for i in $(seq 1 30); do
        drive wait-window 1 >/dev/null 2>&1 && break
        kill -0 "$console_pid" 2>/dev/null || fail "kovapi.exe ended before its main window appeared"
    done
    drive wait-window 0 >/dev/null || fail "the main window did not appear in 30 s"
    drive wait output contains 'Welcome to KOV API interface!\r\nKovAPI DBMS Version ' 5 ||
        fail "no greeting in the output pane"
    lap "kovapi.exe started"
    xid=$(drive xid) || fail "no X window for the main window"
    timeout 10 xdotool windowfocus --sync "$xid" || fail "the KovAPI window did not take the keyboard focus"
    for i in "${!KOV_SESSION_COMMANDS[@]}"; do
        console_run "${KOV_SESSION_COMMANDS[i]}"
        drive wait output endswith "${KOV_SESSION_ANSWERS[i]}" 5 ||
            fail "${KOV_SESSION_COMMANDS[i]} did not answer ${KOV_SESSION_ANSWERS[i]}"
    done
    [ -z "$KOV_SESSION_SIDE" ] || drive wait side endswith "$KOV_SESSION_SIDE" 5 ||
        fail "the side pane does not end with $KOV_SESSION_SIDE"
    lap "$(printf '%s, ' "${KOV_SESSION_COMMANDS[@]}")through the keyboard"
}

console_exit() {
    # File > Exit: Alt+F opens the menu, X takes Exit.
    xdotool key alt+f
    drive menu 5 || fail "Alt+F did not open the File menu"
    xdotool key x
    local i
    for i in $(seq 1 300); do
        kill -0 "$console_pid" 2>/dev/null || break
        sleep 0.05
    done
    kill -0 "$console_pid" 2>/dev/null && fail "kovapi.exe still runs 15 s after File > Exit"
    local rc=0
    wait "$console_pid" || rc=$?
    console_pid=""
    [ "$rc" -eq 0 ] || fail "kovapi.exe exited with code $rc, expected 0"
    lap "File > Exit, exit code 0"
}

# The Unix path of the Documents folder of the prefix's user, where the engine keeps its database
# when the command line names none.
console_documents() {
    local profile
    profile=$(wine cmd /c 'echo %USERPROFILE%' </dev/null 2>/dev/null | tr -d '\r')
    printf '%s/Documents' "$(winepath -u "$profile" 2>/dev/null)"
}

# The database file that the session saved.
console_expect_db() {
    [ -f "$1" ] || fail "no database $1"
    [ "$(head -c ${#KOV_DB_MAGIC} "$1")" = "$KOV_DB_MAGIC" ] || fail "$1 is not a database of the engine"
    [ ! -e "$1-journal" ] || fail "a rollback journal was left beside $1"
    local rows
    rows=$(sqlite3 -readonly "$1" "$KOV_DB_QUERY") || fail "sqlite3 cannot read $1"
    [ "$rows" = "$KOV_DB_ROWS" ] || fail "$1 holds [$rows] for $KOV_DB_QUERY, expected [$KOV_DB_ROWS]"
}
