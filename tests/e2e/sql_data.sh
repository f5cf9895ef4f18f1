#!/usr/bin/env bash
# Data in and out of the console with the SQLite engine, through real keys: .import of a CSV that
# Python's csv module wrote, a query of it, .once of its rows to a CSV file, .dump to an SQL file,
# SAVE; then Python's csv module, sqlite3 and the saved database agree on the rows.
#   sql_data.sh   (KOV_E2E_ENGINE names the SQLite engine)
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"

e2e_setup "$WINEPREFIX/drive_c"
nl='\x0D\x0A'
app=$(printf 'C:\\\\%s' "${E2E_APP##*/}")
(cd "$E2E_APP" && python3 - <<'PY'
import csv, json
rows = [["name", "river", "people"], ["Köln", "Rhein", "1084000"], ["Zürich, \"the city\"", "Limmat", "421000"],
        ["Genève", "Rhône\nand Arve", "203000"]]
with open("towns.csv", "w", newline="", encoding="utf-8") as f:
    csv.writer(f).writerows(rows)
json.dump(rows, open("towns.json", "w"))
PY
)

# A database of its own beside the console (with no name it would be the shared one in Documents).
e2e_start data.db
e2e_wait_window
e2e_focus_window
e2e_run '.import towns.csv towns'
e2e_wait_output "the import's answer" \
    "Imported 3 rows into towns (a new table of 3 columns named by the header row) from $app\\\\towns.csv.${nl}"
# The columns are TEXT, as sqlite3's .import makes them; the number is cast to show as one.
e2e_run 'SELECT name, CAST(people AS INTEGER) AS people FROM towns ORDER BY 2;'
sp() { printf '%*s' "$1" ''; }
e2e_wait_output "the query's rows" \
    "name$(sp 17)people${nl}------------------  -------${nl}Gen\\xE8ve$(sp 15)203000${nl}"\
"Z\\xFCrich, \"the city\"$(sp 3)421000${nl}K\\xF6ln$(sp 16)1084000${nl}(3 rows)${nl}"
e2e_run '.once "towns out.csv"'
e2e_run 'SELECT * FROM towns ORDER BY rowid;'
e2e_wait_output "the rows written" "3 rows written to $app\\\\towns out.csv.${nl}"
e2e_run '.once towns.sql'
e2e_run '.dump towns'
e2e_wait_output "the dump written" "The dump is written to $app\\\\towns.sql.${nl}"
e2e_run 'SAVE'
e2e_wait_output "the save" "Saved 1 statement's changes.${nl}"
e2e_key alt+f
e2e_key x
e2e_expect_exit 0

cd "$E2E_APP" || exit 1
python3 - <<'PY' || e2e_fail "Python's csv module reads other rows from the file .once wrote"
import csv, json
want = json.load(open("towns.json"))
raw = open("towns out.csv", "rb").read()
assert raw.endswith(b"\r\n") and raw.count(b"\r\n") == 4, raw
with open("towns out.csv", newline="", encoding="utf-8") as f:
    got = list(csv.reader(f))
assert got == want, "%r != %r" % (got, want)
PY
sqlite3 -batch replayed.db ".read towns.sql"
for db in data.db replayed.db; do
    got=$(sqlite3 -batch -json "$db" "SELECT name, river, people FROM towns ORDER BY rowid" |
        python3 -c 'import json, sys; print(json.dumps([[r["name"], r["river"], r["people"]] for r in json.load(sys.stdin)]))')
    want=$(python3 -c 'import json; print(json.dumps(json.load(open("towns.json"))[1:]))')
    e2e_expect_eq "the rows of $db" "$got" "$want"
done
e2e_log "imported, queried, written with .once and .dump, saved: Python's csv module and sqlite3 read the same rows"
