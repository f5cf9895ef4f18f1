#!/usr/bin/env bash
# The two back ends side by side: a file written by the engine's SQLite back end is queried through
# the ODBC back end with the SQLite ODBC driver (Debian's libsqliteodbc, named by path), and both
# show the same tables for the same queries; a command that fails over that driver keeps nothing.
# shellcheck source=tests/sqlite/lib.sh
source "$(dirname "$0")/../sqlite/lib.sh"

driver=${KOV_SQLITE_ODBC:-/usr/lib/i386-linux-gnu/odbc/libsqlite3odbc.so}
[ -f "$driver" ] || sql_fail "no 32-bit SQLite ODBC driver at $driver (bash scripts/setup.sh installs it)"
sql_workdir odbc-peer
cd "$SQL_DIR" || exit 1

queries=(
    "SELECT id, name, qty, price FROM items ORDER BY id;"
    "SELECT count(*) AS n, sum(qty) AS total, min(name) AS first FROM items;"
    "SELECT name, qty * 2 AS twice FROM items WHERE qty > 0 ORDER BY name;"
)
query_script() { # TAIL
    echo "@init $1"
    for q in "${queries[@]}"; do
        echo '@exec'
        echo "$q"
    done
    echo '@stop'
}
{
    echo '@init shop.db'
    echo '@exec'
    echo "CREATE TABLE items(id INTEGER PRIMARY KEY, name TEXT, qty INTEGER, price REAL);"
    echo "INSERT INTO items VALUES (1, 'bolt', 1200, 0.25), (2, 'nut', -3, 12.5), (3, 'nail', 0, NULL), (4, NULL, 7, 1.5);"
    echo 'SAVE'
    echo '@stop'
} >write.txt
sql_drive write.txt
query_script shop.db >lite.txt
query_script "DRIVER=$driver;Database=shop.db" >odbc.txt
sql_drive lite.txt
sql_drive odbc.txt
grep -qx 'init 1' odbc.txt.out || sql_fail "the SQLite ODBC driver did not connect: $(cat odbc.txt.out)"
lite=$(sql_tables lite.txt.out)
odbc=$(sql_tables odbc.txt.out)
[ -n "$lite" ] && [ "$lite" = "$odbc" ] || sql_fail "the back ends differ:
SQLite:
$lite
ODBC:
$odbc"
# The lines of the tables themselves, numbers right-aligned in both.
diff <(grep '^out  *[0-9-]' lite.txt.out) <(grep '^out  *[0-9-]' odbc.txt.out) >&2 || sql_fail "the table lines differ"
sql_log "the SQLite back end and the ODBC back end over libsqliteodbc show the same tables"

# A command that fails over the SQLite ODBC driver keeps nothing of itself; sqlite3 reads the file.
{
    echo "@init DRIVER=$driver;Database=shop.db"
    echo '@exec'
    echo "INSERT INTO items VALUES (5, 'washer', 5, 0.05);"
    echo '@exec'
    echo "INSERT INTO items VALUES (6, 'screw', 6, 0.1);"
    echo "UPDATE items SET qty = qty + 1 WHERE id = 1;"
    echo "INSERT INTO items VALUES (1, 'again', 0, 0);"
    echo '@exec'
    echo 'SAVE'
    echo '@stop'
} >failed.txt
sql_drive failed.txt
grep -q -x 'out Nothing of this command was kept: statement 3 failed.' failed.txt.out || sql_fail "no word of the undone command: $(cat failed.txt.out)"
got=$(sql_shell shop.db 'SELECT id, qty FROM items ORDER BY id')
[ "$got" = "1|1200
2|-3
3|0
4|7
5|5" ] || sql_fail "sqlite3 reads after the failed command over ODBC: $got"
sql_log "over the SQLite ODBC driver a failed command keeps nothing; the earlier command's row is saved"
