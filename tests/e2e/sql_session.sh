#!/usr/bin/env bash
# The console with the SQLite engine that ships with it: an SQL session through real keys (accented
# text, a query, an error that keeps the input for correction, SAVE), a picture of it, a second start
# on the same database file, and a save at close with AutoSave on.
#   sql_session.sh SCREENSHOT   (KOV_E2E_ENGINE names the SQLite engine)
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"
shot=$1

# Inside the prefix, so that the console shows a short path on drive C:.
e2e_setup "$WINEPREFIX/drive_c"
# Pane texts are escaped: CR LF as \x0D\x0A, a backslash doubled, accented letters of code page 1252
# as \xHH.
nl='\x0D\x0A'
db=$(printf 'C:\\\\%s\\\\kov.db' "${E2E_APP##*/}")
greeting="${nl}Welcome to KOV API interface!${nl}KovAPI DBMS Version 4.20.00${nl}"
hint="End each SQL statement with ';'. SAVE makes the changes durable; .help lists the commands.${nl}"

pane_ends() {
    local text
    text=$(e2e_pane "$1")
    [[ "$text" == *"$2" ]]
}

# The console's beeps, as Wine's relay trace of Beep (500 Hz, 100 ms) shows them in wine.log; the
# trace is on for the first start only, and for Beep alone.
beeps() {
    grep -c 'Call KERNEL32.Beep(000001f4,00000064)' "$E2E_TMP/wine.log" || true
}
relay_key='HKCU\Software\Wine\Debug'
wine reg add "$relay_key" /v RelayInclude /d 'kernel32.Beep' /f >/dev/null 2>&1 </dev/null
e2e_on_exit() {
    wine reg delete "$relay_key" /v RelayInclude /f >/dev/null 2>&1 </dev/null || true
}

WINEDEBUG=+relay e2e_start kov.db
e2e_wait_window
e2e_focus_window
e2e_run 'CREATE TABLE city (name TEXT NOT NULL, river TEXT, people INTEGER);'
# Two lines in one command, Return between them.
e2e_type "INSERT INTO city VALUES ('Köln', 'Rhein', 1084000),"
e2e_key Return
e2e_type "  ('Zürich', 'Limmat', 421000), ('Genève', 'Rhône', 203000);"
e2e_key ctrl+r
e2e_wait_for "the INSERT to run" e2e_pane_is input ''
e2e_run 'SELECT name, river, people FROM city ORDER BY people DESC;'

# A statement that fails: the console beeps and the text stays for correction.
before=$(beeps)
e2e_type 'SELECT name FROM town;'
e2e_key ctrl+r
e2e_wait_for "the error line" pane_ends output "Error: no such table: town${nl}"
e2e_expect_eq "input window after the error" "$(e2e_pane input)" 'SELECT name FROM town;'
e2e_expect_eq "beeps after the error" "$(beeps)" "$((before + 1))"
e2e_key --repeat 5 BackSpace
e2e_type 'city WHERE people < 500000;'
e2e_key ctrl+r
e2e_wait_for "the corrected query to run" e2e_pane_is input ''
e2e_run 'SAVE'

e2e_expect_eq "output window" "$(e2e_pane output)" \
    "SQLite 3.40.1, database $db: 0 tables${nl}${hint}${greeting}"\
"> CREATE TABLE city (name TEXT NOT NULL, river TEXT, people INTEGER);${nl}Done.${nl}"\
"> INSERT INTO city VALUES ('K\\xF6ln', 'Rhein', 1084000),${nl}    ('Z\\xFCrich', 'Limmat', 421000), ('Gen\\xE8ve', 'Rh\\xF4ne', 203000);${nl}3 rows changed.${nl}"\
"> SELECT name, river, people FROM city ORDER BY people DESC;${nl}"\
"name    river    people${nl}------  ------  -------${nl}"\
"K\\xF6ln    Rhein   1084000${nl}Z\\xFCrich  Limmat   421000${nl}Gen\\xE8ve  Rh\\xF4ne    203000${nl}(3 rows)${nl}"\
"> SELECT name FROM town;${nl}Error: no such table: town${nl}"\
"> SELECT name FROM city WHERE people < 500000;${nl}name${nl}------${nl}Z\\xFCrich${nl}Gen\\xE8ve${nl}(2 rows)${nl}"\
"> SAVE${nl}Saved 2 statements' changes.${nl}"
side=$(e2e_pane side | sed -E 's/[0-9]+ ms/# ms/g')
e2e_expect_eq "side window" "$side" \
"Opened, saved${nl}"\
"1 ran, 0 rows shown${nl}0 changed, # ms${nl}unsaved changes${nl}"\
"1 ran, 0 rows shown${nl}3 changed, # ms${nl}unsaved changes${nl}"\
"1 ran, 3 rows shown${nl}0 changed, # ms${nl}unsaved changes${nl}"\
"#1 failed, 0 ran${nl}0 changed, # ms${nl}unsaved changes${nl}"\
"1 ran, 2 rows shown${nl}0 changed, # ms${nl}unsaved changes${nl}"\
"1 ran, 0 rows shown${nl}0 changed, # ms${nl}saved${nl}"
# The next command typed but not yet run, for the picture.
e2e_type 'SELECT count(*) FROM city;'
e2e_wait_for "the typed text" e2e_pane_is input 'SELECT count(*) FROM city;'
e2e_screenshot "$shot"
e2e_log "screenshot: $shot"
e2e_key alt+f
e2e_key x
e2e_expect_exit 0
[ "$(head -c 15 "$E2E_APP/kov.db")" = "SQLite format 3" ] || e2e_fail "SAVE wrote no SQLite database"

# Started again on the same file, the console shows the saved rows.
e2e_start kov.db
e2e_wait_window
e2e_focus_window
e2e_run 'SELECT name, people FROM city ORDER BY name;'
e2e_expect_eq "output window" "$(e2e_pane output)" \
    "SQLite 3.40.1, database $db: 1 table${nl}${hint}${greeting}"\
"> SELECT name, people FROM city ORDER BY name;${nl}name     people${nl}------  -------${nl}"\
"Gen\\xE8ve   203000${nl}K\\xF6ln    1084000${nl}Z\\xFCrich   421000${nl}(3 rows)${nl}"
e2e_key alt+f
e2e_key x
e2e_expect_exit 0

# With AutoSave on, closing the console saves: the row inserted now, never saved by a command, is
# there at the next start.
e2e_ini '[KovAPI]' 'AutoSave=1'
e2e_start kov.db
e2e_wait_window
e2e_focus_window
e2e_run "INSERT INTO city VALUES ('Bern', 'Aare', 134000);"
e2e_key alt+f
e2e_key x
e2e_expect_exit 0
rm -f "$E2E_INI"
E2E_INI=""
e2e_start kov.db
e2e_wait_window
e2e_focus_window
e2e_run "SELECT river FROM city WHERE name = 'Bern';"
e2e_expect_eq "output window" "$(e2e_pane output)" \
    "SQLite 3.40.1, database $db: 1 table${nl}${hint}${greeting}"\
"> SELECT river FROM city WHERE name = 'Bern';${nl}river${nl}-----${nl}Aare${nl}(1 row)${nl}"
e2e_key alt+f
e2e_key x
e2e_expect_exit 0
