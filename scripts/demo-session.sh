#!/usr/bin/env bash
# Shows the console working where there is no display: starts a virtual one, opens the console with
# the SQLite engine in build/run, types a short SQL session into it, prints what the three panes show,
# saves a picture (build/run/session.png), closes it through File > Exit, and opens it once more on
# the same database file to show that the saved rows are still there. The session starts by dropping
# its table city, so that it runs the same each time.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

export KOV_E2E_EXE=$root/build/win/bin/kovapi.exe
export KOV_E2E_ENGINE=$root/build/win/engine/kovdbms.dll
export KOV_E2E_DRIVER=$root/build/win/bin/kovdriver.exe
for f in "$KOV_E2E_EXE" "$KOV_E2E_ENGINE" "$KOV_E2E_DRIVER"; do
    if [ ! -f "$f" ]; then
        bash scripts/setup.sh
        bash scripts/build.sh windows
        break
    fi
done
[ -f "$KOV_E2E_ENGINE" ] || { echo "demo-session: the SQLite engine was not built" >&2; exit 1; }

export E2E_APP=$root/build/run
# shellcheck source=tests/e2e/lib.sh
source tests/e2e/lib.sh

# Our own virtual display, closed again at the end.
kov_display own
e2e_on_exit() {
    if [ -n "${KOV_XVFB_PID:-}" ]; then
        kill "$KOV_XVFB_PID" 2>/dev/null || true
        wait "$KOV_XVFB_PID" 2>/dev/null || true
    fi
}
kov_prefix
e2e_setup

say() {
    printf '\n== %s\n' "$*"
}

# The three panes as text, each line indented.
show_panes() {
    drv panes "$(e2e_winpath "$E2E_TMP")" >/dev/null
    local pane
    for pane in output side input; do
        echo "-- $pane window:"
        # The panes hold the ANSI code page's text (1252 under this Wine); the terminal reads UTF-8.
        tr -d '\r' <"$E2E_TMP/$pane.txt" | iconv -c -f WINDOWS-1252 -t UTF-8 | sed 's/^/   | /'
        [ -s "$E2E_TMP/$pane.txt" ] || echo "   (empty)"
    done
}

run() {
    echo "typed: $1   + Ctrl+R"
    e2e_run "$1"
}

# A command that the engine refuses: the console beeps and the text stays in the input window; it is
# erased afterwards.
run_refused() {
    echo "typed: $1   + Ctrl+R   (refused: the text stays in the input window)"
    local before
    before=$(e2e_pane output)
    e2e_type "$1"
    e2e_key ctrl+r
    e2e_wait_for "the error line" output_changed "$before"
    e2e_key --repeat "${#1}" BackSpace
    e2e_wait_for "the input window to be emptied" e2e_pane_is input ''
}

output_changed() {
    [ "$(e2e_pane output)" != "$1" ]
}

open_console() {
    e2e_start kov.db
    e2e_wait_window
    e2e_focus_window
}

close_console() {
    echo "typed: Alt+F, X   (File > Exit)"
    e2e_key alt+f
    e2e_key x
    e2e_wait_exit
    echo "the console ended with exit code $E2E_RC"
}

say "KovAPI with the SQLite engine on a virtual display ($DISPLAY), in build/run"
open_console
run 'DROP TABLE IF EXISTS city; SAVE;'
run 'CREATE TABLE city (name TEXT NOT NULL, river TEXT, people INTEGER);'
run "INSERT INTO city VALUES ('Köln', 'Rhein', 1084000), ('Zürich', 'Limmat', 421000), ('Genève', 'Rhône', 203000);"
run 'SELECT name, river, people FROM city ORDER BY people DESC;'
run_refused 'SELECT name FROM town;'
run '.tables'
run 'SAVE'

say "What the console shows"
show_panes
e2e_screenshot "$E2E_APP/session.png"
echo "picture of the window: build/run/session.png"
close_console

say "Started again on the same database file (build/run/kov.db)"
open_console
run 'SELECT * FROM city ORDER BY name;'
show_panes
close_console
