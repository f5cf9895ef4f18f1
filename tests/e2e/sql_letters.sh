#!/usr/bin/env bash
# A database whose name holds letters that the console's code page lacks (Łódź.db under code page
# 1252), started from the console's command line: the engine opens that file, not a best-fitted
# Lódz.db, names it as what it is, and shows its text by number. A value typed in that form is the
# same text again, as Debian's sqlite3 reads it.
#   sql_letters.sh   (KOV_E2E_ENGINE names the SQLite engine)
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"

e2e_setup "$WINEPREFIX/drive_c"
nl='\x0D\x0A'
app=$(printf 'C:\\\\%s' "${E2E_APP##*/}")
sqlite3 -batch "$E2E_APP/Łódź.db" "CREATE TABLE miasto(nazwa TEXT); INSERT INTO miasto VALUES ('Łódź');" ||
    e2e_fail "sqlite3 did not make Łódź.db"

e2e_start 'Łódź.db'
e2e_wait_window
e2e_focus_window
# The file that the command line names, with its one table; its name as what it is.
e2e_wait_output "the first line" "database $app\\\\<U+0141>\\xF3d<U+017A>.db: 1 table${nl}"
e2e_run 'SELECT nazwa FROM miasto;'
e2e_wait_output "the row" "nazwa${nl}$(printf -- '-%.0s' $(seq 36))${nl}'' || char(321) || '\\xF3d' || char(378)${nl}(1 row)${nl}"
# The form shown, typed back, stores the same text.
e2e_run "INSERT INTO miasto VALUES ('' || char(321) || char(243) || 'd' || char(378));"
e2e_wait_output "the insert" "1 row changed.${nl}"
e2e_run 'SAVE'
e2e_wait_output "the save" "Saved 1 statement's changes.${nl}"
e2e_key alt+f
e2e_key x
e2e_expect_exit 0

got=$(sqlite3 -batch "$E2E_APP/Łódź.db" "SELECT count(*) FROM miasto WHERE nazwa = 'Łódź';")
e2e_expect_eq "sqlite3's count of Łódź in Łódź.db" "$got" 2
[ ! -e "$E2E_APP/Lódz.db" ] || e2e_fail "a best-fitted Lódz.db was made"
e2e_expect_eq "the databases beside the console" "$(cd "$E2E_APP" && ls -- *.db)" "Łódź.db"
e2e_log "Łódź.db from the command line is the file opened; its text shows by number and reads back"
