# shellcheck shell=bash source-path=SCRIPTDIR
# Sourced by the end-to-end tests and by scripts/demo-session.sh: starts the real kovapi.exe from a
# folder of its own under Wine, types into it through the X server with xdotool, and looks at it from
# outside with kovdriver.exe. Every wait has an upper bound.
#
# Needs DISPLAY (an X server that Wine and xdotool share) and the Wine session of
# scripts/wine-env.sh. Set before sourcing:
#   KOV_E2E_EXE      kovapi.exe
#   KOV_E2E_ENGINE   the kovdbms.dll to start it with
#   KOV_E2E_DRIVER   kovdriver.exe
set -euo pipefail

E2E_LIB_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# A prefix chosen by the caller (WINEPREFIX or KOV_WINEPREFIX) is kept.
if [ -z "${KOV_WINEPREFIX:-}" ] && [ -n "${WINEPREFIX:-}" ]; then
    export KOV_WINEPREFIX=$WINEPREFIX
fi
# shellcheck source=../../scripts/wine-env.sh
source "$E2E_LIB_DIR/../../scripts/wine-env.sh"

E2E_WAIT=20         # seconds: the bound of every wait for the console
E2E_TMP=""          # the test's own folder: script, journal, logs, the driver's answers
E2E_APP=${E2E_APP:-} # the console's folder, with the exe and the engine; default: E2E_TMP
E2E_PID=""          # the Unix process of the running console
E2E_RC=""           # its exit code, once it has ended
E2E_XID=""          # its main window's X window
E2E_INI=""          # a kov.ini that this test has written
E2E_INI_KEPT=""     # where a kov.ini that was there before the test goes back when it ends
E2E_FAILED=0

e2e_fail() {
    E2E_FAILED=1
    echo "FAIL: $*" >&2
    exit 1
}

e2e_log() {
    echo "# $*"
}

# A Unix path as the console sees it: on drive C: inside the prefix, else through drive Z:.
e2e_winpath() {
    local path=$1 drive=Z:
    case $path in
    "$WINEPREFIX/drive_c"/*) path=${path#"$WINEPREFIX/drive_c"} drive=C: ;;
    esac
    printf '%s%s' "$drive" "${path//\//\\}"
}

e2e_cleanup() {
    local rc=$?
    if [ -n "$E2E_PID" ] && kill -0 "$E2E_PID" 2>/dev/null; then
        kill "$E2E_PID" 2>/dev/null || true
        wait "$E2E_PID" 2>/dev/null || true
    fi
    [ -n "$E2E_INI" ] && rm -f "$E2E_INI"
    [ -n "$E2E_INI_KEPT" ] && mv -f "$E2E_TMP/kov.ini.kept" "$E2E_INI_KEPT"
    if [ -n "$E2E_TMP" ] && [ -d "$E2E_TMP" ]; then
        if [ "$rc" -ne 0 ] || [ "$E2E_FAILED" -ne 0 ]; then
            local f
            for f in journal.txt wine.log driver.err; do
                [ -s "$E2E_TMP/$f" ] && { echo "--- $f" >&2; cat "$E2E_TMP/$f" >&2; }
            done
        fi
        rm -rf "$E2E_TMP"
    fi
    if declare -F e2e_on_exit >/dev/null; then
        e2e_on_exit || true
    fi
    return "$rc"
}

# Checks what the tier needs and makes the test's folder under the given one (default: the
# temporary folder). The exe and the engine go into E2E_APP when the caller has set it (that folder
# stays), else into the test's folder.
e2e_setup() {
    local parent=${1:-${TMPDIR:-/tmp}}
    [ -n "${DISPLAY:-}" ] || e2e_fail "no X display (DISPLAY is not set); run through scripts/test.sh"
    local f
    for f in "$KOV_E2E_EXE" "$KOV_E2E_ENGINE" "$KOV_E2E_DRIVER"; do
        [ -f "$f" ] || e2e_fail "missing $f"
    done
    command -v xdotool >/dev/null || e2e_fail "xdotool is not installed"
    E2E_TMP=$(mktemp -d "$parent/kov-e2e.XXXXXX")
    trap e2e_cleanup EXIT
    # The tests start without kov.ini; one that was in the prefix's Windows directory is kept in the
    # test's folder meanwhile and put back at the end.
    local ini=$WINEPREFIX/drive_c/windows/kov.ini
    if [ -e "$ini" ]; then
        mv "$ini" "$E2E_TMP/kov.ini.kept"
        E2E_INI_KEPT=$ini
    fi
    E2E_APP=${E2E_APP:-$E2E_TMP}
    mkdir -p "$E2E_APP"
    cp "$KOV_E2E_EXE" "$E2E_APP/kovapi.exe"
    cp "$KOV_E2E_ENGINE" "$E2E_APP/kovdbms.dll"
    : >"$E2E_TMP/journal.txt"
    : >"$E2E_TMP/script.txt"
    # The scripted engine reads its script and writes its journal where these name; other engines
    # ignore them.
    export KOV_SCRIPTED_SCRIPT KOV_SCRIPTED_JOURNAL
    KOV_SCRIPTED_SCRIPT=$(e2e_winpath "$E2E_TMP/script.txt")
    KOV_SCRIPTED_JOURNAL=$(e2e_winpath "$E2E_TMP/journal.txt")
}

# The scripted engine's script, one line per argument.
e2e_script() {
    printf '%s\n' "$@" >"$E2E_TMP/script.txt"
}

# kov.ini in the prefix's Windows directory, one line per argument; removed when the test ends (and
# the one from before the test put back).
e2e_ini() {
    E2E_INI=$WINEPREFIX/drive_c/windows/kov.ini
    printf '%s\r\n' "$@" >"$E2E_INI"
}

# Runs kovdriver.exe; its output goes through a file, never a pipe that Wine could keep open.
drv() {
    local rc=0
    wine "$KOV_E2E_DRIVER" "$@" >"$E2E_TMP/driver.out" 2>>"$E2E_TMP/driver.err" </dev/null || rc=$?
    cat "$E2E_TMP/driver.out"
    return "$rc"
}

# Starts the console from its folder as a user does, with the given command-line arguments.
e2e_start() {
    E2E_RC=""
    (cd "$E2E_APP" && exec wine kovapi.exe "$@" >>"$E2E_TMP/wine.log" 2>&1 </dev/null) &
    E2E_PID=$!
}

# Starts the console with exactly this command line (through CreateProcess, in the console's folder).
e2e_launch() {
    E2E_RC=""
    (cd "$E2E_APP" && exec wine "$KOV_E2E_DRIVER" launch "$E2E_WAIT" "$1" >>"$E2E_TMP/wine.log" 2>&1 </dev/null) &
    E2E_PID=$!
}

# Waits for the visible main window and gives it the X input focus (with no window manager the
# focus would otherwise follow the pointer); the console moves it on into the input window.
e2e_wait_window() {
    drv wait-window "$E2E_WAIT" >/dev/null || e2e_fail "the main window did not appear"
    E2E_XID=$(drv xid) || E2E_XID=$(xdotool search --onlyvisible --name '^KovAPI$' | head -1)
    [ -n "$E2E_XID" ] || e2e_fail "no X window for the main window"
}

e2e_focus_window() {
    xdotool windowfocus --sync "$E2E_XID"
    e2e_wait_for "the focus in the input window" e2e_is focus input
}

# Waits for the console to end; sets E2E_RC to its exit code.
e2e_wait_exit() {
    local limit=$((SECONDS + E2E_WAIT))
    while kill -0 "$E2E_PID" 2>/dev/null; do
        [ "$SECONDS" -lt "$limit" ] || e2e_fail "the console did not end"
        sleep 0.05
    done
    E2E_RC=0
    wait "$E2E_PID" || E2E_RC=$?
    E2E_PID=""
}

e2e_expect_exit() {
    e2e_wait_exit
    [ "$E2E_RC" = "$1" ] || e2e_fail "exit code $E2E_RC, expected $1"
}

# True when the driver's answer to the request (all but the last argument) is the last argument.
e2e_is() {
    local args=("$@") want=${*: -1}
    unset 'args[${#args[@]}-1]'
    [ "$(drv "${args[@]}" 2>/dev/null)" = "$want" ]
}

# One pane's text, escaped as the journal escapes it.
e2e_pane() {
    drv panes | sed -n "s/^$1=//p"
}

# Polls the command until it succeeds.
e2e_wait_for() {
    local what=$1 limit=$((SECONDS + E2E_WAIT))
    shift
    until "$@"; do
        [ "$SECONDS" -lt "$limit" ] || e2e_fail "waited ${E2E_WAIT}s for $what"
        sleep 0.05
    done
}

e2e_journal_has() {
    grep -q -- "$1" "$E2E_TMP/journal.txt"
}

e2e_pane_is() {
    [ "$(e2e_pane "$1")" = "$2" ]
}

# True when the pane's escaped text holds the given text.
e2e_pane_has() {
    [[ $(e2e_pane "$1") == *"$2"* ]]
}

# Waits for the output pane to hold the text; shows the pane when it never does.
e2e_wait_output() {
    local what=$1 text=$2 limit=$((SECONDS + E2E_WAIT))
    until e2e_pane_has output "$text"; do
        [ "$SECONDS" -lt "$limit" ] || e2e_fail "waited ${E2E_WAIT}s for $what; the output window holds: $(e2e_pane output)"
        sleep 0.05
    done
}

# The journal, line by line, against patterns in which "*" stands for any text.
e2e_expect_journal() {
    local -a got=()
    mapfile -t got <"$E2E_TMP/journal.txt"
    local i ok=1
    [ "${#got[@]}" -eq "$#" ] || ok=0
    for ((i = 0; ok && i < $#; i++)); do
        local want=${*:i+1:1}
        want=${want//\\/\\\\}
        want=${want//\?/\\?}
        want=${want//\[/\\[}
        # shellcheck disable=SC2053
        [[ ${got[i]} == $want ]] || ok=0
    done
    if [ "$ok" -eq 0 ]; then
        echo "expected journal:" >&2
        printf '  %s\n' "$@" >&2
        e2e_fail "the engine's journal differs"
    fi
}

e2e_expect_eq() {
    [ "$2" = "$3" ] || e2e_fail "$1: got '$2', expected '$3'"
}

# Real keys through the X server.
# xdotool types a character that the keymap lacks by mapping it onto a spare key for that moment; a
# program that reads the new mapping after the key arrives drops the character. Such characters go
# one at a time with a pause around them, plain ASCII runs at once.
e2e_type() {
    local part
    while IFS= read -r -d '' part; do
        if [ "$(printf '%s' "$part" | LC_ALL=C tr -d '\t\n -~' | wc -c)" -eq 0 ]; then
            xdotool type --delay 20 -- "$part"
        else
            sleep 0.15
            xdotool type --delay 120 -- "$part"
            sleep 0.15
        fi
    done < <(PYTHONUTF8=1 python3 -c 'import re, sys
for run in re.findall(r"[\t\n\x20-\x7e]+|[^\t\n\x20-\x7e]", sys.argv[1]):
    sys.stdout.write(run + "\0")' "$1")
}

e2e_key() {
    xdotool key --delay 40 "$@"
}

# A click into a pane, the user's way of moving the focus there.
e2e_click() {
    local x y
    read -r x y <<<"$(drv where "$1")" || e2e_fail "no position for $1"
    xdotool mousemove --sync "$x" "$y" click 1
    e2e_wait_for "the focus in the $1 window" e2e_is focus "$1"
}

# A picture of the main window alone (Wine draws its frame itself: no window manager).
e2e_screenshot() {
    import -version 2>/dev/null | grep -q ImageMagick || e2e_fail "import is not ImageMagick's"
    import -window "$E2E_XID" -strip "$1"
}

# Types a command into the input window and runs it with Ctrl+R; waits until the engine has taken it
# and the input window is empty again.
e2e_run() {
    e2e_type "$1"
    e2e_key ctrl+r
    e2e_wait_for "the command '$1' to run" e2e_pane_is input ''
}
