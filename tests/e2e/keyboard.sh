#!/usr/bin/env bash
# Commands typed at the real console through the X server: Ctrl+R from each pane, and File > Run and
# File > Exit through the menu with the keyboard.
#   keyboard.sh ctrl-r input|output|side
#   keyboard.sh menu
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"

# Two lines typed into the input window, Return after each; Ctrl+R pressed with the focus in the
# given pane, moved there by a click.
case_ctrl_r() {
    local pane=$1
    e2e_setup
    e2e_script 'exec default 1' 'out ran' 'side done'
    e2e_start
    e2e_wait_window
    e2e_focus_window
    e2e_type first
    e2e_key Return
    e2e_type second
    e2e_key Return
    e2e_wait_for "the typed text" e2e_pane_is input 'first\x0D\x0Asecond\x0D\x0A'
    e2e_click "$pane"
    e2e_key ctrl+r
    e2e_wait_for "the command to run" e2e_journal_has '^Exec '
    e2e_wait_for "the input window to be emptied" e2e_pane_is input ''
    e2e_wait_for "the focus back in the input window" e2e_is focus input
    e2e_expect_eq "output window" "$(e2e_pane output)" \
        '\x0D\x0AWelcome to KOV API interface!\x0D\x0AKovAPI DBMS Version 4.10.00\x0D\x0Aran\x0D\x0A'
    e2e_expect_eq "side window" "$(e2e_pane side)" 'done\x0D\x0A'
    drv close >/dev/null
    e2e_expect_exit 0
    e2e_expect_journal \
        'Version result=41000' \
        'Init result=1 enabled=0 *text=' \
        "Exec result=1 enabled=0 cursor=wait focus=$pane text=first\\x0Asecond\\x0A" \
        'Stop result=1 enabled=0 *'
}

# Alt+F opens the File menu; R runs the typed command, X closes the console.
case_menu() {
    e2e_setup
    e2e_script 'exec default 1'
    e2e_start
    e2e_wait_window
    e2e_focus_window
    e2e_type 'SET k v'
    e2e_wait_for "the typed text" e2e_pane_is input 'SET k v'
    e2e_key alt+f
    e2e_key r
    e2e_wait_for "the command to run" e2e_journal_has '^Exec '
    e2e_wait_for "the input window to be emptied" e2e_pane_is input ''
    e2e_wait_for "the focus back in the input window" e2e_is focus input
    e2e_key alt+f
    e2e_key x
    e2e_expect_exit 0
    e2e_expect_journal \
        'Version result=41000' \
        'Init result=1 enabled=0 *text=' \
        'Exec result=1 enabled=0 cursor=wait focus=input text=SET k v' \
        'Stop result=1 enabled=0 *'
}

"case_${1//-/_}" "${@:2}"
