#!/usr/bin/env bash
# Data in and out of the engine against the tools outside it: a CSV that .once writes is read by
# Python's csv module and by sqlite3's .import with the same rows; a CSV that Python's csv module
# writes is imported by .import with the same rows for sqlite3; .dump replayed by sqlite3 gives the
# same database (compared by sqlite3's own .dump); .backup is a sound copy of the saved rows only;
# .recover salvages fixtures damaged in their first page, in an interior page and cut short.
# shellcheck source=tests/sqlite/lib.sh
source "$(dirname "$0")/lib.sh"

sql_workdir data
cd "$SQL_DIR" || exit 1
acp=""
[ "$SQL_TIER" = wine ] && acp="@acp 1252"

# Runs the driver on the lines given on stdin (a script); fails unless every call answered 1.
drive() {
    local name=$1
    { [ -n "$acp" ] && echo "$acp"; cat; } >"$name.txt"
    sql_drive "$name.txt"
    if grep -aqE '^(init|exec|stop) 0$' "$name.txt.out"; then
        sql_fail "$name: a call failed: $(cat "$name.txt.out")"
    fi
}

# --- .once read back by Python's csv module and by sqlite3 .import ---
sql_shell src.db "CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT, note TEXT, price REAL);
    INSERT INTO t VALUES (1, 'Zoë, the \"first\"', 'two
lines', 9.5), (2, 'plain', '', -1.25), (3, ' blanks ', NULL, 0), (4, 'café crème', 'a,b;c', 1e-3);"
drive once <<'SCRIPT'
@init src.db
@exec
.once out.csv
SELECT * FROM t ORDER BY id;
@stop
SCRIPT
grep -aq '^out 4 rows written to ' once.txt.out || sql_fail ".once did not say it wrote 4 rows: $(cat once.txt.out)"
python3 - "$(sql_shell -json src.db "SELECT id, name, coalesce(note, '') AS note, price FROM t ORDER BY id")" <<'PY' ||
import csv, json, sys
want = [[str(v) for v in (r["id"], r["name"], r["note"], r["price"])] for r in json.loads(sys.argv[1])]
raw = open("out.csv", "rb").read()
assert not raw.startswith(b"\xef\xbb\xbf"), "a byte-order mark without --bom"
assert raw.count(b"\r\n") == 5, "not CR LF record ends: %r" % raw
with open("out.csv", newline="", encoding="utf-8") as f:
    rows = list(csv.reader(f, strict=True))
assert rows[0] == ["id", "name", "note", "price"], rows[0]
assert rows[1:] == want, "%r\n!=\n%r" % (rows[1:], want)
PY
    sql_fail "Python's csv module does not read the rows of .once"
# The empty text and NULL stay apart in the file, written as sqlite3 writes them: "" and nothing.
want=$(sql_shell -csv src.db "SELECT * FROM t WHERE id IN (2, 3) ORDER BY id")
got=$(sed -n '4,5p' out.csv | tr -d '\r')
[ "$got" = "$want" ] || sql_fail ".once writes the empty text and NULL as
$got
where sqlite3 writes
$want"
sql_shell back.db ".import --csv out.csv back"
got=$(sql_shell back.db "SELECT id, hex(name), hex(note), price FROM back ORDER BY CAST(id AS INTEGER)")
want=$(sql_shell src.db "SELECT id, hex(name), hex(coalesce(note, '')), price FROM t ORDER BY id")
[ "$got" = "$want" ] || sql_fail "sqlite3 .import of the .once file gives
$got
where the table holds
$want"
sql_log ".once's CSV read back by Python's csv module and by sqlite3 .import: the same 4 rows and bytes, the empty text as \"\" and NULL as nothing"

# --- A CSV of Python's csv module imported by .import ---
python3 - <<'PY'
import csv, json
rows = [["id", "name", "note"], ["1", "Zoë, \"quoted\"", "line one\nline two"], ["2", "Ångström", ""],
        ["3", "comma, and; semicolon", "crlf\r\ninside"], ["4", " lead and trail ", "ünïcödé"]]
with open("python.csv", "w", newline="", encoding="utf-8") as f:
    csv.writer(f).writerows(rows)
json.dump(rows[1:], open("python.json", "w"))
PY
drive import <<'SCRIPT'
@init imported.db
@exec
.import python.csv people
SAVE
@stop
SCRIPT
grep -aq '^out Imported 4 rows into people ' import.txt.out || sql_fail ".import did not say 4 rows: $(cat import.txt.out)"
python3 - "$(sql_shell -json imported.db "SELECT * FROM people ORDER BY CAST(id AS INTEGER)")" <<'PY' ||
import json, sys
want = json.load(open("python.json"))
got = [[r["id"], r["name"], r["note"]] for r in json.loads(sys.argv[1])]
assert got == want, "%r\n!=\n%r" % (got, want)
PY
    sql_fail "sqlite3 reads other rows than Python's csv module wrote"
sql_log "a CSV of Python's csv module imported by .import: sqlite3 reads the same 4 rows"

# --- .dump replayed by sqlite3 ---
sql_shell dumped.db "CREATE TABLE a(id INTEGER PRIMARY KEY AUTOINCREMENT, v TEXT, b BLOB, r REAL);
    INSERT INTO a(v, b, r) VALUES ('it''s', X'00FF', 1.5), ('two
lines', NULL, -0.0), (NULL, X'', 1e300);
    CREATE TABLE c(a_id INTEGER REFERENCES a(id), tag TEXT);
    INSERT INTO c VALUES (1, 'x'), (3, 'ü');
    CREATE INDEX c_tag ON c(tag); CREATE VIEW v AS SELECT * FROM a JOIN c ON c.a_id = a.id;
    CREATE TRIGGER tr AFTER INSERT ON a BEGIN INSERT INTO c VALUES (new.id, 'new'); END;"
drive dump <<'SCRIPT'
@init dumped.db
@exec
.once dump.sql
.dump
@stop
SCRIPT
sql_shell replayed.db ".read dump.sql"
[ "$(sql_shell dumped.db .dump)" = "$(sql_shell replayed.db .dump)" ] ||
    sql_fail "sqlite3 replays the engine's .dump into another database: $(diff <(sql_shell dumped.db .dump) <(sql_shell replayed.db .dump))"
sql_log ".dump replayed by sqlite3 gives the same schema and rows"

# --- .backup: the saved rows only, a sound file ---
sql_shell backed.db "CREATE TABLE t(n INTEGER); INSERT INTO t VALUES (1), (2);"
printf 'not the backup' >copy.db
drive backup <<'SCRIPT'
@init backed.db
@exec
INSERT INTO t VALUES (3);
SAVE
INSERT INTO t SELECT value FROM generate_series(100, 5000);
.backup copy.db
@stop
SCRIPT
got=$(sql_shell copy.db "PRAGMA integrity_check; SELECT count(*), sum(n) FROM t;")
[ "$got" = "ok
3|6" ] || sql_fail "sqlite3 reads the backup as: $got"
[ "$(sql_shell backed.db "SELECT count(*) FROM t")" = 3 ] || sql_fail "the unsaved rows were saved"
[ ! -e copy.db.kov-new ] || sql_fail "a temporary file is left beside the backup"
sql_log ".backup: sqlite3 finds it sound, with the 3 saved rows and none of the unsaved ones"

# --- .recover of damaged fixtures ---
sql_shell whole.db "PRAGMA page_size = 1024; CREATE TABLE big(id INTEGER PRIMARY KEY, pad TEXT);
    INSERT INTO big SELECT value, printf('%0200d', value) FROM generate_series(1, 2000);
    CREATE TABLE small(k TEXT); INSERT INTO small VALUES ('kept');"
pages=$(sql_shell whole.db "PRAGMA page_count")
cp whole.db first.db
printf 'this is not SQLite' | dd of=first.db bs=1 conv=notrunc status=none
cp whole.db interior.db
dd if=/dev/urandom of=interior.db bs=1024 seek=$((pages / 2)) count=3 conv=notrunc status=none
cp whole.db cut.db
truncate -s $((pages * 1024 * 2 / 3)) cut.db
# The whole first page zeroed: the schema is gone, the rows land in lost_and_found.
cp whole.db zeroed.db
dd if=/dev/zero of=zeroed.db bs=1024 count=1 conv=notrunc status=none
for damaged in first interior cut zeroed; do
    table=big
    [ "$damaged" = zeroed ] && table=lost_and_found
    drive "recover-$damaged" <<SCRIPT
@init fresh-$damaged.db
@exec
.recover $damaged.db saved-$damaged.db
@stop
SCRIPT
    grep -aq "^out Recovered [0-9]* tables\? with [0-9]* rows\? into " "recover-$damaged.txt.out" ||
        sql_fail ".recover of $damaged did not say what it recovered: $(cat "recover-$damaged.txt.out")"
    got=$(sql_shell "saved-$damaged.db" "PRAGMA integrity_check; SELECT count(*) > 500 FROM $table;")
    [ "$got" = "ok
1" ] || sql_fail "sqlite3 reads the database recovered from $damaged.db as: $got"
done
# What could not be salvaged is said: rows that may be lost where the damaged file cannot count them,
# the rowids missing, the rows whose table is lost.
for said in "interior|^out big: [0-9]* rows salvaged; the damaged file cannot count its rows, so more may be lost" \
    "cut|^out small: 0 rows salvaged; the damaged file cannot count its rows, so more may be lost\.$" \
    "zeroed|^out lost_and_found: 2001 rows whose table could not be told "; do
    grep -aq "${said#*|}" "recover-${said%%|*}.txt.out" ||
        sql_fail ".recover of ${said%%|*} does not say what it could not salvage: $(cat "recover-${said%%|*}.txt.out")"
done
# A row of nothing but NULL that the recovery made of damaged cells (bytes overwritten at places a
# seeded random picks) is pointed out.
sql_shell nulls.db "PRAGMA page_size = 1024; CREATE TABLE a(x TEXT, y INTEGER);
    INSERT INTO a SELECT printf('%0100d', value), value FROM generate_series(1, 3000);"
python3 - "$(sql_shell nulls.db "PRAGMA page_count")" <<'PY'
import random, sys
random.seed(3)
pages = int(sys.argv[1])
with open("nulls.db", "r+b") as f:
    for _ in range(3):
        f.seek(1024 * random.randint(2, pages - 1) + random.randint(0, 1000))
        f.write(bytes(random.getrandbits(8) for _ in range(random.randint(1, 60))))
PY
drive recover-nulls <<'SCRIPT'
@init fresh-nulls.db
@exec
.recover nulls.db saved-nulls.db
@stop
SCRIPT
grep -aqF 'out a: 1 row holds nothing but NULL, which the recovery may have made of damaged data: SELECT rowid, * FROM "a" WHERE "x" IS NULL AND "y" IS NULL;' recover-nulls.txt.out ||
    sql_fail ".recover does not point out the row of NULLs it made: $(cat recover-nulls.txt.out)"
[ "$(sql_shell saved-nulls.db 'SELECT count(*) FROM a WHERE x IS NULL AND y IS NULL')" = 1 ] ||
    sql_fail "the recovered file has no such row"
sql_log ".recover of a first page damaged, an interior page damaged, a file cut short and a first page zeroed: sqlite3 reads them; what could not be salvaged, and a row of NULLs made of damaged cells, are said"
# The damaged first page is refused at start with .recover offered, and left as it was (on the
# host: the DLL's refusal shows a box, which the engine's own Wine tests look at).
[ "$SQL_TIER" = native ] || exit 0
sum=$(sha256sum <first.db)
{ [ -n "$acp" ] && echo "$acp"; echo "@init first.db"; echo "@stop"; } >refused.txt
sql_drive refused.txt
grep -aq '^init 0$' refused.txt.out || sql_fail "the damaged file was not refused"
grep -aq 'run: .recover "[^"]*first.db" salvaged.db' refused.txt.out ||
    sql_fail "the refusal does not offer .recover: $(cat refused.txt.out)"
[ "$(sha256sum <first.db)" = "$sum" ] || sql_fail "the refused file was changed"
sql_log "a damaged first page is refused with .recover offered"
