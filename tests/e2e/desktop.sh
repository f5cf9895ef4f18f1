#!/usr/bin/env bash
# The run command on a Linux desktop with a window manager: openbox on a virtual display of this
# test's own, scripts/run.sh started as a user starts it (in its own folder and Wine prefix, kept
# under the build tree). The window manager lists the console's window, the console takes typed
# commands, and the window manager's close request ends it with exit code 0 (once the engine's
# question about the unsaved changes is answered).
#   desktop.sh RUN_DIR
set -euo pipefail
run_dir=$1
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

# The engine's part: the commands typed, and what the output pane ends with after the last.
COMMANDS=("CREATE TABLE IF NOT EXISTS city(name); INSERT INTO city VALUES ('Berlin');"
          "SELECT name FROM city;")
LAST_ANSWER='\r\nBerlin\r\n(1 row)\r\n'

source "$root/scripts/wine-env.sh"
WAIT=60
work=$(mktemp -d "${TMPDIR:-/tmp}/kov-desktop.XXXXXX")
wm_pid="" run_pid=""
cleanup() {
    local rc=$?
    [ -n "$run_pid" ] && kill "$run_pid" 2>/dev/null
    WINEPREFIX=$run_dir/wineprefix wineserver -k >/dev/null 2>&1 || true
    [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
    if [ "$rc" -ne 0 ]; then
        local f
        for f in run.log openbox.log driver.err; do
            [ -s "$work/$f" ] && { echo "--- $f" >&2; cat "$work/$f" >&2; }
        done
    fi
    kov_wine_down
    rm -rf "$work"
    return "$rc"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
wait_for() {
    local what=$1 limit=$((SECONDS + WAIT))
    shift
    until "$@"; do
        [ "$SECONDS" -lt "$limit" ] || fail "waited ${WAIT}s for $what"
        sleep 0.1
    done
}
# kovdriver.exe in the run command's prefix, where the console runs.
drv() {
    WINEPREFIX=$run_dir/wineprefix wine "$KOV_E2E_DRIVER" "$@" </dev/null 2>>"$work/driver.err"
}
window_id() {
    wmctrl -l | awk '{ title = $0; sub(/^[^ ]+ +[^ ]+ +[^ ]+ /, "", title) } title == "KovAPI" { print $1 }'
}
listed() {
    [ -n "$(window_id)" ]
}
wm_ready() {
    wmctrl -m >/dev/null 2>&1
}

kov_display own
# Its log goes into the test's folder, not the cache of the user's home.
XDG_CACHE_HOME=$work/cache openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm_pid=$!
wait_for "openbox" wm_ready

mkdir -p "$run_dir"
rm -f "$run_dir/kov.db"
# The run command's prefix, made here first: unlike a user's run, this one has user folders of its
# own, so that the console this test starts cannot reach the host's home.
(
    WINEPREFIX=$run_dir/wineprefix
    kov_prefix desktop
    kov_own_folders
)
KOV_RUN_DIR=$run_dir bash "$root/scripts/run.sh" >"$work/run.log" 2>&1 </dev/null &
run_pid=$!
wait_for "the console's window in the window manager's list (wmctrl -l)" listed
wid=$(window_id)
echo "# listed by the window manager: $(wmctrl -l | grep -i "^$wid ")"

# A window manager decides the focus: ask it to activate the window.
xdotool windowactivate --sync "$wid" >/dev/null 2>&1 || true
wait_for "the focus in the input pane" test "$(drv focus)" = input
for command in "${COMMANDS[@]}"; do
    xdotool type --delay 20 -- "$command"
    drv wait input equals "$command" 10 || fail "the input pane did not receive '$command'"
    xdotool key ctrl+r
    drv wait input equals '' 10 || fail "'$command' was not accepted"
done
drv wait output endswith "$LAST_ANSWER" 10 || fail "no answer $LAST_ANSWER to ${COMMANDS[-1]}"

wmctrl -c KovAPI
# The changes are unsaved: the engine asks whether to save them, in a box owned by the console.
drv box 20 press no >"$work/box.txt" || fail "no question about the unsaved changes at close"
grep -qx "text=Save the changes to .*kov.db before closing?\\\\x0A\\\\x0A[0-9]* statement.* changes are unsaved: Yes saves them, No discards them." "$work/box.txt" ||
    fail "the box at close says: $(cat "$work/box.txt")"
limit=$((SECONDS + WAIT))
while kill -0 "$run_pid" 2>/dev/null; do
    [ "$SECONDS" -lt "$limit" ] || fail "the console did not end after the window manager's close request"
    sleep 0.05
done
rc=0
wait "$run_pid" || rc=$?
run_pid=""
[ "$rc" -eq 0 ] || fail "scripts/run.sh ended with exit code $rc, expected 0"
echo "# closed by wmctrl -c: exit code 0"
