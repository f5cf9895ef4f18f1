#!/usr/bin/env bash
# The console with the demo engine that ships with it: a short session through real keys, a
# picture of it, a second start on the same database file, and a save at close with AutoSave on.
#   demo.sh SCREENSHOT   (KOV_E2E_ENGINE names the demo engine)
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"
shot=$1

# Inside the prefix, so that the console shows a short path on drive C:.
e2e_setup "$WINEPREFIX/drive_c"
# The database's name as the panes show it, escaped.
db=$(printf 'C:\\\\%s\\\\kov.db' "${E2E_APP##*/}")
greeting='\x0D\x0AWelcome to KOV API interface!\x0D\x0AKovAPI DBMS Version 4.12.00\x0D\x0A'

e2e_start
e2e_wait_window
e2e_focus_window
e2e_run 'SET city Berlin'
e2e_run 'SET river Spree'
e2e_run 'GET city'
e2e_run 'LIST'
e2e_run 'SAVE'
e2e_expect_eq "output window" "$(e2e_pane output)" \
    "Demo engine 4.12.00: database $db, 0 keys\\x0D\\x0A$greeting"'OK\x0D\x0AOK\x0D\x0ABerlin\x0D\x0Acity = Berlin\x0D\x0Ariver = Spree\x0D\x0A'"Saved 2 keys to $db\\x0D\\x0A"
e2e_expect_eq "side window" "$(e2e_pane side)" \
    '0 keys, saved\x0D\x0A1 key, unsaved changes\x0D\x0A2 keys, unsaved changes\x0D\x0A2 keys, unsaved changes\x0D\x0A2 keys, unsaved changes\x0D\x0A2 keys, saved\x0D\x0A'
# The next command typed but not yet run, for the picture.
e2e_type 'GET river'
e2e_wait_for "the typed text" e2e_pane_is input 'GET river'
e2e_screenshot "$shot"
e2e_log "screenshot: $shot"
e2e_key alt+f
e2e_key x
e2e_expect_exit 0
[ -s "$E2E_APP/kov.db" ] || e2e_fail "SAVE wrote no database file"

# Started again on the same file, the console shows the saved keys.
e2e_start
e2e_wait_window
e2e_focus_window
e2e_run 'LIST'
e2e_expect_eq "output window" "$(e2e_pane output)" \
    "Demo engine 4.12.00: database $db, 2 keys\\x0D\\x0A$greeting"'city = Berlin\x0D\x0Ariver = Spree\x0D\x0A'
e2e_key alt+f
e2e_key x
e2e_expect_exit 0

# With AutoSave on, closing the console saves: the key set now, never saved by a command, is
# there at the next start.
e2e_ini '[KovAPI]' 'AutoSave=1'
e2e_start
e2e_wait_window
e2e_focus_window
e2e_run 'SET lake Wannsee'
e2e_key alt+f
e2e_key x
e2e_expect_exit 0
rm -f "$E2E_INI"
E2E_INI=""
e2e_start
e2e_wait_window
e2e_focus_window
e2e_run 'GET lake'
e2e_expect_eq "output window" "$(e2e_pane output)" \
    "Demo engine 4.12.00: database $db, 3 keys\\x0D\\x0A$greeting"'Wannsee\x0D\x0A'
e2e_key alt+f
e2e_key x
e2e_expect_exit 0
