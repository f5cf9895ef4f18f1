#!/usr/bin/env bash
# The console's start and close as a user sees them: the exit code, the boxes, what the engine got.
#   lifecycle.sh close-button | wm-close | refused VERSION INIT TEXT | stop-fails | tail-argv |
#                tail-exact | autosave | close-during-command
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"

# A click on the frame's close button: no question, one Stop, exit code 0. Without kov.ini nothing
# is saved; a command line of the program name alone gives the engine the empty tail.
case_close_button() {
    e2e_setup
    e2e_start
    e2e_wait_window
    local x y
    read -r x y <<<"$(drv where close)"
    xdotool mousemove --sync "$x" "$y" click 1
    e2e_expect_exit 0
    e2e_expect_journal \
        'Version result=41000' \
        'Init result=1 enabled=0 cursor=* focus=* text=' \
        'Stop result=1 enabled=0 *'
}

# WM_CLOSE from another program takes the same path.
case_wm_close() {
    e2e_setup
    e2e_start
    e2e_wait_window
    drv close >/dev/null
    e2e_expect_exit 0
    e2e_expect_journal \
        'Version result=41000' \
        'Init result=1 enabled=0 *' \
        'Stop result=1 enabled=0 *'
}

# A refused start: one box, OK pressed, exit code 0, the main window never shown.
#   VERSION INIT  the scripted engine's version and Init result
#   TEXT          the box's text, escaped
case_refused() {
    local version=$1 init=$2 text=$3
    e2e_setup
    e2e_script "version $version" "init $init"
    e2e_start
    local box
    box=$(drv box "$E2E_WAIT" press) || e2e_fail "no message box"
    e2e_expect_eq "box" "$(grep -E '^(caption|text|icon|owner|owner_visible|main_shown|buttons)=' <<<"$box")" "caption=KovAPI
text=$text
icon=1
owner=MainWnd
owner_visible=0
main_shown=0
buttons=OK"
    e2e_expect_exit 0
    if [ "$init" = 0 ]; then
        e2e_expect_journal "Version result=$version" 'Init result=0 enabled=0 *'
    else
        e2e_expect_journal "Version result=$version"
    fi
}

# A failing stop: its box comes once (a second one would keep the console from ending), and the
# console still ends with exit code 0.
case_stop_fails() {
    e2e_setup
    e2e_script 'stop 0'
    e2e_start
    e2e_wait_window
    drv close >/dev/null
    local box
    box=$(drv box "$E2E_WAIT" press) || e2e_fail "no message box"
    e2e_expect_eq "box" "$(grep -E '^(caption|text|icon|owner|buttons)=' <<<"$box")" "caption=KovAPI
text=Cannot shutdown the DBMS engine correctly
icon=1
owner=MainWnd
buttons=OK"
    e2e_expect_exit 0
    e2e_expect_journal \
        'Version result=41000' \
        'Init result=1 enabled=0 *' \
        'Stop result=0 enabled=0 *'
}

# Arguments as a shell passes them: Wine quotes the one that holds blanks, and the engine gets the
# tail with the quotes and both inner blanks.
case_tail_argv() {
    e2e_setup
    e2e_start "a  b"
    e2e_wait_window
    drv close >/dev/null
    e2e_expect_exit 0
    e2e_expect_journal \
        'Version result=41000' \
        'Init result=1 enabled=0 cursor=* focus=* text="a  b"' \
        'Stop result=1 *'
}

# Exact command lines: a quoted program path with a blank in it, a tab and trailing blanks.
case_tail_exact() {
    e2e_setup
    mkdir "$E2E_TMP/with blank"
    cp "$E2E_APP/kovapi.exe" "$E2E_APP/kovdbms.dll" "$E2E_TMP/with blank/"
    local exe
    exe=$(e2e_winpath "$E2E_TMP/with blank/kovapi.exe")
    local -a lines=("\"$exe\"  x" $'kovapi.exe\tx  y ' "\"$exe\"x")
    local -a tails=('x' 'x  y ' 'x')
    local i
    for i in "${!lines[@]}"; do
        : >"$E2E_TMP/journal.txt"
        e2e_launch "${lines[i]}"
        e2e_wait_window
        drv close >/dev/null
        e2e_expect_exit 0
        e2e_expect_journal \
            'Version result=41000' \
            "Init result=1 enabled=0 cursor=* focus=* text=${tails[i]}" \
            'Stop result=1 *'
    done
}

# AutoSave=1 in kov.ini: the engine executes SAVE before it is stopped.
case_autosave() {
    e2e_setup
    e2e_ini '[KovAPI]' 'AutoSave=1'
    e2e_start
    e2e_wait_window
    drv close >/dev/null
    e2e_expect_exit 0
    e2e_expect_journal \
        'Version result=41000' \
        'Init result=1 enabled=0 *' \
        'Exec result=1 enabled=0 cursor=wait focus=* text=SAVE' \
        'Stop result=1 enabled=0 *'
}

# An engine that runs the thread's messages during a command while other programs ask the console
# to run a command and to close: nothing reaches the engine during its call; once the command has
# returned, the close runs once, with SAVE, and the console ends with exit code 0.
case_close_during_command() {
    e2e_setup
    e2e_ini '[KovAPI]' 'AutoSave=1'
    e2e_script 'exec 1' 'out running' 'pump' 'exec default 1' 'out saved'
    export KOV_SCRIPTED_RELEASE
    KOV_SCRIPTED_RELEASE=$(e2e_winpath "$E2E_TMP/release")
    e2e_start
    e2e_wait_window
    e2e_focus_window
    e2e_type 'long command'
    e2e_key ctrl+r
    e2e_wait_for "the command to run" e2e_pane_has output 'running\x0D\x0A'
    drv run >/dev/null || e2e_fail "cannot post File > Run"
    drv close >/dev/null || e2e_fail "cannot post WM_CLOSE"
    drv close send >/dev/null || e2e_fail "cannot send WM_CLOSE"
    drv close >/dev/null || e2e_fail "cannot post WM_CLOSE"
    # The requests have been handled (the sent one has returned) and the command still runs.
    kill -0 "$E2E_PID" 2>/dev/null || e2e_fail "the console ended during the command"
    e2e_expect_journal 'Version result=41000' 'Init result=1 *'
    e2e_pane_has input 'long command' || e2e_fail "the input window lost the running command"
    : >"$E2E_TMP/release"
    e2e_expect_exit 0
    e2e_expect_journal \
        'Version result=41000' \
        'Init result=1 enabled=0 *' \
        'Exec result=1 enabled=0 cursor=wait focus=* text=long command' \
        'Exec result=1 enabled=0 cursor=wait focus=* text=SAVE' \
        'Stop result=1 enabled=0 *'
}

"case_${1//-/_}" "${@:2}"
