#!/usr/bin/env bash
# The release archive as a user meets it: unpacked into a fresh folder, the sample kov.ini copied
# into the Windows directory of a fresh Wine prefix, kovapi.exe started from there with the SQLite
# engine, two SQL commands typed through the X server, and File > Exit taken with the keyboard.
#   smoke_test.sh ARCHIVE DRIVER_EXE
# Uses $DISPLAY when it is set, else a virtual display of its own.
set -euo pipefail
zip=$1 driver=$2
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Pane control identifiers of the console.
INPUT=10030 OUTPUT=10031 SIDE=10032

start=$EPOCHREALTIME
phase=$start
lap() {
    local now=$EPOCHREALTIME
    awk -v what="$1" -v now="$now" -v phase="$phase" -v start="$start" \
        'BEGIN { printf "smoke: %-36s %6.2f s (total %6.2f s)\n", what, now - phase, now - start }'
    phase=$now
}

work=$(mktemp -d "${TMPDIR:-/tmp}/kovapi-smoke.XXXXXX")
app=$work/KovAPI
pid=""
cleanup() {
    local rc=$?
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
        kill "$pid" 2>/dev/null || true
    fi
    if [ "$rc" -ne 0 ] && [ -s "$work/kovapi.log" ]; then
        echo "--- what kovapi.exe wrote:" >&2
        cat "$work/kovapi.log" >&2
    fi
    kov_wine_down
    wineserver -w 2>/dev/null || true
    rm -rf "$work"
}
# Says what went wrong and what the console looked like then.
fail() {
    echo "FAIL: $*" >&2
    if [ -n "$pid" ] && ! kill -0 "$pid" 2>/dev/null; then
        local rc=0
        wait "$pid" || rc=$?
        pid=""
        echo "kovapi.exe has ended with exit code $rc" >&2
    fi
    if [ -n "$pid" ]; then
        echo "--- top-level windows:" >&2
        drive windows >&2 || true
        local pane
        for pane in $OUTPUT $SIDE $INPUT; do
            echo "--- pane $pane:" >&2
            drive text "$pane" >&2 || true
        done
    fi
    if import -window root "$PWD/smoke-failure.png" 2>/dev/null; then
        echo "--- the screen: $PWD/smoke-failure.png" >&2
    fi
    exit 1
}
drive() {
    wine "$driver" "$@" </dev/null
}

export KOV_WINEPREFIX=$work/prefix
source "$root/scripts/wine-env.sh"
trap cleanup EXIT
# A display that the caller started stays up: only one started here is stopped at the end.
unset KOV_XVFB_PID
kov_display
kov_wine_up
lap "fresh Wine prefix"

mkdir -p "$app"
unzip -q "$zip" -d "$app"
# As README-Windows.txt tells the user: the settings take effect from the Windows directory.
cp "$app/kov.ini" "$WINEPREFIX/drive_c/windows/kov.ini"

# No command-line tail: the SQLite engine opens kov.db in the working directory.
(cd "$app" && exec wine kovapi.exe) >"$work/kovapi.log" 2>&1 </dev/null &
pid=$!
for _ in $(seq 1 30); do
    drive window 1000 2>/dev/null && break
    kill -0 "$pid" 2>/dev/null || fail "kovapi.exe ended before its main window appeared"
done
drive window 0 || fail "the main window did not appear in 30 s"
drive wait $OUTPUT contains 'Welcome to KOV API interface!\r\nKovAPI DBMS Version ' 5000 ||
    fail "no greeting in the output pane"
lap "kovapi.exe started"

xid=""
for _ in $(seq 1 100); do
    xid=$(xdotool search --name '^KovAPI$' 2>/dev/null | tail -n 1) && [ -n "$xid" ] && break
    sleep 0.1
done
[ -n "$xid" ] || fail "no X window named KovAPI"
timeout 10 xdotool windowfocus --sync "$xid" || fail "the KovAPI window did not take the keyboard focus"

# Types one command and runs it with Ctrl+R; the engine accepts it and the input pane is emptied.
run() {
    xdotool type --delay 20 "$1"
    drive wait $INPUT equals "$1" 5000 || fail "the input pane did not receive \"$1\""
    xdotool key ctrl+r
    drive wait $INPUT equals '' 5000 || fail "\"$1\" was not accepted (the input pane was not emptied)"
}
run 'CREATE TABLE t(a); INSERT INTO t VALUES (42);'
drive wait $OUTPUT endswith '\r\n1 row changed.\r\n' 5000 || fail "the INSERT did not answer 1 row changed."
run 'SELECT a FROM t;'
drive wait $OUTPUT endswith '\r\n a\r\n--\r\n42\r\n(1 row)\r\n' 5000 || fail "the SELECT did not show the row"
drive wait $SIDE endswith '\r\nunsaved changes\r\n' 5000 || fail "no status line in the side pane"
lap "CREATE, INSERT, SELECT through the keyboard"

# File > Exit: Alt+F opens the menu, X takes Exit.
xdotool key alt+f
drive menu 5000 || fail "Alt+F did not open the File menu"
xdotool key x
for _ in $(seq 1 300); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
done
kill -0 "$pid" 2>/dev/null && fail "kovapi.exe still runs 15 s after File > Exit"
rc=0
wait "$pid" || rc=$?
pid=""
[ "$rc" -eq 0 ] || fail "kovapi.exe exited with code $rc, expected 0"
lap "File > Exit, exit code 0"

# AutoSave=1 in the sample kov.ini: the engine saved on close, into the working directory.
[ -f "$app/kov.db" ] || fail "no kov.db beside kovapi.exe: the sample kov.ini's AutoSave did not take effect"
[ "$(head -c 15 "$app/kov.db")" = "SQLite format 3" ] || fail "kov.db is not an SQLite database"
[ ! -e "$app/kov.db-journal" ] || fail "a rollback journal was left beside kov.db"
lap "kov.db saved on close"
