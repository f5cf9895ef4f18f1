#!/usr/bin/env bash
# The console with the SQLite engine, closed with changes unsaved: the engine asks in its own box,
# owned by the main window, whether to save them. Answered Yes, Debian's sqlite3 reads the rows;
# answered No, nothing was saved; Esc, the box's close button and Alt+F4 ask again.
#   sql_close.sh   (KOV_E2E_ENGINE names the SQLite engine)
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"

command -v sqlite3 >/dev/null || e2e_fail "Debian's sqlite3 is not installed (bash scripts/setup.sh)"
e2e_setup "$WINEPREFIX/drive_c"
db_file="$E2E_APP/kov.db"
db_shown=$(printf 'C:\\\\%s\\\\kov.db' "${E2E_APP##*/}")

# Starts the console, runs the command (its changes left unsaved), closes it through File > Exit and
# answers the engine's question: each way but the last ends the box otherwise than by its buttons
# (esc, close: the frame's close button, alt-f4), and the question must come again; the last is the
# button pressed (yes or no).
close_with_unsaved() {
    local command=$1 unsaved=$2
    shift 2
    e2e_start kov.db
    e2e_wait_window
    e2e_focus_window
    e2e_run "$command"
    e2e_key alt+f
    e2e_key x
    local box way
    for way in "$@"; do
        if [ "$way" = yes ] || [ "$way" = no ]; then
            box=$(drv box "$E2E_WAIT" press "$way") || e2e_fail "no question at close"
        else
            box=$(drv box "$E2E_WAIT") || e2e_fail "no question at close before $way"
        fi
        e2e_expect_eq "the question at close" "$(grep -E '^(caption|text|owner|buttons)=' <<<"$box")" "caption=KovAPI
text=Save the changes to $db_shown before closing?\x0A\x0A$unsaved are unsaved: Yes saves them, No discards them.
owner=MainWnd
buttons=&Yes,&No"
        local hwnd xid
        hwnd=$(sed -n 's/^hwnd=//p' <<<"$box")
        xid=$(sed -n 's/^xid=//p' <<<"$box")
        case $way in
        esc | alt-f4)
            xdotool windowfocus --sync "$xid"
            e2e_key "$([ "$way" = esc ] && echo Escape || echo alt+F4)"
            ;;
        close)
            local x y
            read -r x y <<<"$(sed -n 's/^close=//p' <<<"$box")"
            [ -n "$y" ] || e2e_fail "the question has no close button"
            xdotool mousemove --sync "$x" "$y" click 1
            ;;
        esac
        drv gone "$hwnd" "$E2E_WAIT" || e2e_fail "the question stays after $way"
        [ "$way" = yes ] || [ "$way" = no ] || kill -0 "$E2E_PID" || e2e_fail "the console ended after $way"
    done
    e2e_expect_exit 0
}

rows() {
    sqlite3 "$db_file" 'PRAGMA integrity_check; SELECT group_concat(a) FROM t;'
}

close_with_unsaved "CREATE TABLE t(a); INSERT INTO t VALUES ('kept'), ('too');" "2 statements' changes" yes
e2e_expect_eq "rows saved at close, as sqlite3 reads them" "$(rows)" "ok
kept,too"

close_with_unsaved "DELETE FROM t; INSERT INTO t VALUES ('not kept');" "2 statements' changes" no
e2e_expect_eq "rows after the close answered No, as sqlite3 reads them" "$(rows)" "ok
kept,too"
[ ! -e "$db_file-journal" ] || e2e_fail "a journal is left beside the database"

# Esc, the box's close button and Alt+F4 answer nothing: the question comes again each time, and Yes
# then saves.
close_with_unsaved "INSERT INTO t VALUES ('after three');" "1 statement's changes" esc close alt-f4 yes
e2e_expect_eq "rows saved after the question was dismissed three times" "$(rows)" "ok
kept,too,after three"
e2e_log "closing with unsaved changes asks until Yes or No; Yes saves, No discards"
