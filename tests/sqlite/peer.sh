#!/usr/bin/env bash
# Debian's own sqlite3 shell as the engine's peer: a database written through the engine is read by
# the shell with the same rows and schema, and a database the shell made is queried through the
# engine with the same answers. Under Wine the console's code page is 1252, so the accented text
# goes in and comes out in it; on the host it is UTF-8.
# shellcheck source=tests/sqlite/lib.sh
source "$(dirname "$0")/lib.sh"

sql_workdir peer
cd "$SQL_DIR" || exit 1
if [ "$SQL_TIER" = wine ]; then
    charset=CP1252 acp="@acp 1252"
else
    charset=UTF-8 acp=""
fi
# UTF-8 text of this script in the console's code page, and back.
to_console() { iconv -f UTF-8 -t "$charset"; }
from_console() { iconv -f "$charset" -t UTF-8; }

# Written through the engine; the last insert is never saved, so Stop asks and, answered No, discards it.
{
    [ -n "$acp" ] && echo "$acp"
    echo '@init written.db'
    echo '@exec'
    echo "CREATE TABLE people(id INTEGER PRIMARY KEY, name TEXT NOT NULL, score REAL, photo BLOB, note TEXT);"
    echo "CREATE INDEX people_name ON people(name);"
    echo "INSERT INTO people VALUES (1, 'Zoë Ångström', 9.5, X'00FF10', NULL),"
    echo "  (2, 'O''Brien', -1.25, NULL, 'two"
    echo "lines'), (3, 'Ünal', 0, X'', 'a	tab');"
    echo '@exec'
    echo 'UPDATE people SET score = score * 2 WHERE id = 1;'
    echo 'SAVE'
    echo '@exec'
    echo "INSERT INTO people VALUES (4, 'never saved', NULL, NULL, NULL);"
    echo '@answer no'
    echo '@stop'
} | to_console >written.txt
sql_drive written.txt
grep -qx 'stop 1' written.txt.out || sql_fail "the engine did not stop cleanly: $(cat written.txt.out)"

got=$(sql_shell written.db "PRAGMA integrity_check;
    SELECT id, quote(name), quote(score), quote(photo), quote(note), typeof(id) FROM people ORDER BY id;")
want="ok
1|'Zoë Ångström'|19.0|X'00FF10'|NULL|integer
2|'O''Brien'|-1.25|NULL|'two
lines'|integer
3|'Ünal'|0.0|X''|'a	tab'|integer"
[ "$got" = "$want" ] || sql_fail "sqlite3 reads the engine's file as:
$got
expected:
$want"
schema=$(sql_shell written.db .schema)
case $schema in
*"CREATE TABLE people("*"CREATE INDEX people_name ON people(name);"*) ;;
*) sql_fail "sqlite3 sees the schema as: $schema" ;;
esac
[ ! -e written.db-journal ] || sql_fail "a journal is left beside the engine's file"
sql_log "sqlite3 reads the engine's file: 3 saved rows, the unsaved fourth discarded, the index there"

# Made by the shell, queried through the engine.
sql_shell made.db "CREATE TABLE items(id INTEGER PRIMARY KEY, name TEXT, qty INTEGER, price REAL, made TEXT);
    INSERT INTO items VALUES (1, 'bolt', 1200, 0.25, '2026-01-05'), (2, 'Mutter groß', -3, 12.5, NULL),
        (3, 'nail', 9007199254740993, 1e100, 'x'), (4, 'café crème', 0, -0.001, '2025-12-31'),
        (5, NULL, NULL, NULL, NULL);
    CREATE VIEW cheap AS SELECT name, price FROM items WHERE price < 1 ORDER BY price;
    CREATE TABLE tags(item INTEGER REFERENCES items(id), tag TEXT);
    INSERT INTO tags VALUES (1, 'metal'), (1, 'small'), (2, 'metal'), (4, 'food');"
queries=(
    "SELECT * FROM items ORDER BY id;"
    "SELECT * FROM cheap;"
    "SELECT count(*) AS n, sum(qty), max(price), min(name) FROM items;"
    "SELECT i.name, group_concat(t.tag, '+') AS tags FROM items i JOIN tags t ON t.item = i.id GROUP BY i.id ORDER BY i.id;"
    "SELECT typeof(qty), length(name), upper(name), hex(name) FROM items WHERE id IN (2, 4) ORDER BY id;"
)
{
    [ -n "$acp" ] && echo "$acp"
    echo '@init made.db'
    for q in "${queries[@]}"; do
        echo '@exec'
        echo "$q"
    done
    echo '@stop'
} | to_console >made.txt
sql_drive made.txt
[ "$(grep -c '^exec 1$' made.txt.out)" = "${#queries[@]}" ] || sql_fail "a query failed: $(cat made.txt.out)"
got=$(sql_tables made.txt.out | from_console)
want=$(sql_shell_tables made.db "${queries[@]}")
[ "$got" = "$want" ] || sql_fail "the engine answers
$got
where sqlite3 answers
$want"
sql_log "the engine answers ${#queries[@]} queries on sqlite3's file as sqlite3 does"

# A file that the shell keeps in WAL mode: the engine's saved rows are in it for the shell, which
# reads them from the write-ahead log or after a checkpoint alike.
sql_shell wal.db "PRAGMA journal_mode = WAL; CREATE TABLE w(k INTEGER PRIMARY KEY, v TEXT);
    INSERT INTO w VALUES (1, 'one'), (2, 'two');" >/dev/null
{
    [ -n "$acp" ] && echo "$acp"
    echo '@init wal.db'
    echo '@exec'
    echo "INSERT INTO w VALUES (3, 'drei');"
    echo "UPDATE w SET v = 'eins' WHERE k = 1;"
    echo 'SAVE'
    echo '@exec'
    echo "DELETE FROM w;"
    echo '@stop'
} | to_console >wal.txt
sql_drive wal.txt
grep -aqx 'stop 1' wal.txt.out || sql_fail "the engine did not stop cleanly on the WAL file: $(cat wal.txt.out)"
got=$(sql_shell wal.db "PRAGMA integrity_check; PRAGMA journal_mode; SELECT k, v FROM w ORDER BY k;")
want="ok
wal
1|eins
2|two
3|drei"
[ "$got" = "$want" ] || sql_fail "sqlite3 reads the WAL file as:
$got
expected:
$want"
sql_log "the engine's saved changes to a WAL file are there for sqlite3, the unsaved ones are not"

# .schema through the engine, run by sqlite3 on an empty file, makes the same schema: each statement
# comes after what it names (a trigger on a view after the view, a view on a view after it), and a
# tab in a statement stays a tab.
sql_shell schema.db "CREATE TABLE zoo(id INTEGER PRIMARY KEY, name TEXT, größe REAL);
    CREATE TABLE log(msg TEXT,
$(printf '\t')at TEXT DEFAULT 'x');
    CREATE TRIGGER a_zoo AFTER INSERT ON zoo BEGIN INSERT INTO log(msg) VALUES (new.name); END;
    CREATE VIEW b_names AS SELECT name FROM zoo;
    CREATE VIEW a_view AS SELECT * FROM b_names;
    CREATE INDEX zoo_name ON zoo(name, größe);
    CREATE TABLE seq(id INTEGER PRIMARY KEY AUTOINCREMENT, v);
    CREATE TRIGGER v_ins INSTEAD OF INSERT ON a_view BEGIN SELECT 1; END;
    CREATE INDEX a_first ON log(at);"
{
    [ -n "$acp" ] && echo "$acp"
    echo '@init schema.db'
    echo '@exec'
    echo '.schema'
    echo '@stop'
} | to_console >schema.txt
sql_drive schema.txt
grep -aqx 'exec 1' schema.txt.out || sql_fail ".schema failed: $(cat schema.txt.out)"
sed -n '/^out > \.schema$/,/^side /p' schema.txt.out | sed '1d;$d;s/^out //' | from_console >replay.sql
sql_shell replayed.db <replay.sql || sql_fail "sqlite3 refuses the engine's .schema:
$(cat replay.sql)"
query="SELECT type, name, tbl_name, sql FROM sqlite_schema ORDER BY name;"
got=$(sql_shell replayed.db "$query")
want=$(sql_shell schema.db "$query")
[ "$got" = "$want" ] || sql_fail "the engine's .schema run by sqlite3 makes
$got
where the file has
$want"
sql_log "the engine's .schema runs again in sqlite3 and makes the same $(grep -c . <<<"$want") schema rows"

# No statement turns a rollback into damage: the journal modes without a journal on disk are refused
# (and the connection is defensive besides), so a large UPDATE discarded at a normal close leaves the
# file whole for sqlite3.
{
    [ -n "$acp" ] && echo "$acp"
    echo '@init defensive.db'
    echo '@exec'
    echo "CREATE TABLE big(k INTEGER PRIMARY KEY, v TEXT);"
    echo "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000)"
    echo "  INSERT INTO big SELECT i, printf('%0200d', i) FROM n;"
    echo 'SAVE'
    echo '@exec'
    echo 'PRAGMA journal_mode = OFF;'
    echo '@exec'
    echo 'PRAGMA journal_mode = MEMORY;'
    echo '@exec'
    echo "UPDATE big SET k = 40001 - k, v = v || 'changed';"
    echo '@answer no'
    echo '@stop'
} >defensive.txt
sql_drive defensive.txt
[ "$(grep -acE '^out Error: journal mode (OFF|MEMORY) is refused' defensive.txt.out)" = 2 ] ||
    sql_fail "the journal modes were not refused: $(cat defensive.txt.out)"
got=$(sql_shell defensive.db "PRAGMA integrity_check; PRAGMA journal_mode; SELECT count(*), min(k), max(k) FROM big WHERE v NOT LIKE '%changed';")
want="ok
delete
20000|1|20000"
[ "$got" = "$want" ] || sql_fail "sqlite3 reads the file after the discarded UPDATE as:
$got
expected:
$want"
sql_log "journal_mode OFF and MEMORY refused; a large UPDATE discarded at close leaves the file whole"

# Unsaved changes at Stop, the question answered Yes: sqlite3 reads them.
{
    [ -n "$acp" ] && echo "$acp"
    echo '@init asked.db'
    echo '@exec'
    echo "CREATE TABLE a(x); INSERT INTO a VALUES (1), (2);"
    echo '@answer yes'
    echo '@stop'
} >asked.txt
sql_drive asked.txt
grep -aq "^box Save the changes to .*asked.db before closing?  2 statements' changes are unsaved: Yes saves them, No discards them.$" asked.txt.out ||
    sql_fail "no question at Stop: $(cat asked.txt.out)"
got=$(sql_shell asked.db "PRAGMA integrity_check; SELECT group_concat(x) FROM a;")
[ "$got" = "ok
1,2" ] || sql_fail "sqlite3 reads the file saved at Stop as: $got"
sql_log "unsaved changes at Stop, answered Yes, are in the file for sqlite3"
