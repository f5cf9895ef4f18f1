#!/usr/bin/env bash
# The console with the SQLite engine, closed with changes unsaved: the engine asks in its own box,
# owned by the main window, whether to save them. Answered Yes, Debian's sqlite3 reads the rows;
# answered No, nothing was saved.
#   sql_close.sh   (KOV_E2E_ENGINE names the SQLite engine)
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"

command -v sqlite3 >/dev/null || e2e_fail "Debian's sqlite3 is not installed (bash scripts/setup.sh)"
e2e_setup "$WINEPREFIX/drive_c"
db_file="$E2E_APP/kov.db"
db_shown=$(printf 'C:\\\\%s\\\\kov.db' "${E2E_APP##*/}")

# Starts the console, runs the command (its changes left unsaved), closes it through File > Exit and
# answers the engine's question with the button.
close_with_unsaved() {
    e2e_start kov.db
    e2e_wait_window
    e2e_focus_window
    e2e_run "$1"
    e2e_key alt+f
    e2e_key x
    local box
    box=$(drv box "$E2E_WAIT" press "$2") || e2e_fail "no question at close"
    e2e_expect_eq "the question at close" "$(grep -E '^(caption|text|owner|buttons)=' <<<"$box")" "caption=KovAPI
text=Save the changes to $db_shown before closing?
owner=MainWnd
buttons=&Yes,&No"
    e2e_expect_exit 0
}

close_with_unsaved "CREATE TABLE t(a); INSERT INTO t VALUES ('kept'), ('too');" yes
e2e_expect_eq "rows saved at close, as sqlite3 reads them" \
    "$(sqlite3 "$db_file" 'PRAGMA integrity_check; SELECT group_concat(a) FROM t;')" "ok
kept,too"

close_with_unsaved "DELETE FROM t; INSERT INTO t VALUES ('not kept');" no
e2e_expect_eq "rows after the close answered No, as sqlite3 reads them" \
    "$(sqlite3 "$db_file" 'PRAGMA integrity_check; SELECT group_concat(a) FROM t;')" "ok
kept,too"
[ ! -e "$db_file-journal" ] || e2e_fail "a journal is left beside the database"
e2e_log "closing with unsaved changes asks; Yes saves, No discards"
