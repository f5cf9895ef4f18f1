#!/usr/bin/env bash
# A session under code page 932, as a Japanese Windows console runs it: Wine in the Japanese locale
# (its own prefix and wineserver, so that the shared session keeps its locale), commands in CP932
# bytes, a database file with a Japanese name. sqlite3 must read the text as the right UTF-8, the
# engine must show it back as typed, and its tables must line up in the cells of the fixed-pitch
# pane: the bytes of the code page, two for a kanji.
#   KOV_SQL_JA_PREFIX   the Japanese Wine prefix (made here once)
export LC_ALL=ja_JP.UTF-8
if ! locale -a 2>/dev/null | grep -qix 'ja_JP\.utf-\?8'; then
    echo "FAIL: the locale ja_JP.UTF-8 is missing; bash scripts/setup.sh makes it" \
        "(localedef -i ja_JP -f UTF-8 ja_JP.UTF-8)" >&2
    exit 1
fi
export KOV_WINEPREFIX=${KOV_SQL_JA_PREFIX:?KOV_SQL_JA_PREFIX is not set}
# shellcheck source=tests/sqlite/lib.sh
source "$(dirname "$0")/lib.sh"
[ "$SQL_TIER" = wine ] || sql_fail "code page 932 is a test of the Wine tier"

# The prefix's own wineserver and services, with their output away from CTest's pipes.
kov_prefix
wineserver -p >/dev/null 2>&1 </dev/null &
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
wine cmd /c exit >/dev/null 2>&1 </dev/null || true

sql_workdir cp932
cd "$SQL_DIR" || exit 1
to_932() { iconv -f UTF-8 -t CP932; }
from_932() { iconv -f CP932 -t UTF-8; }

name='日本 データ.db'
insert="INSERT INTO 都市 VALUES ('東京', 13960000, '首都'), ('大阪', 2750000, 'くいだおれ'), ('Nara', 350000, 'ナラ'), ('京都', 1460000, NULL);"
select='SELECT 名前, 人口, 説明 FROM 都市 ORDER BY 人口 DESC;'
bad='SELECT 名前 FROM 都市 ORDER 人口;'
{
    echo '@acp 932'
    echo "@init \"$name\""
    echo '@exec'
    echo 'CREATE TABLE 都市(名前 TEXT, 人口 INTEGER, 説明 TEXT);'
    echo "$insert"
    echo '@exec'
    echo 'SAVE'
    echo '@exec'
    echo "$select"
    echo '@stop'
} | to_932 >first.txt
sql_drive first.txt
grep -aqx 'acp 932' first.txt.out || sql_fail "the driver did not see code page 932"
[ "$(grep -ac '^exec 1$' first.txt.out)" = 3 ] || sql_fail "a command failed: $(from_932 <first.txt.out)"

# The file's name on disk is the Japanese name in UTF-8, and the engine's first line shows it in CP932.
[ -f "$name" ] || sql_fail "no file named $name: $(ls)"
grep -aqF "$(printf '%s' "$name" | to_932)" <(grep -a '^out SQLite' first.txt.out) ||
    sql_fail "the first line does not show the file's name: $(grep -a '^out SQLite' first.txt.out | from_932)"
# The statement is echoed as typed: the same CP932 bytes.
grep -aqxF "out > $(printf '%s' "$insert" | to_932)" first.txt.out ||
    sql_fail "the echo of the insert differs from what was typed"

got=$(sql_shell "$name" "SELECT 名前, 人口, quote(説明), hex(名前) FROM 都市 ORDER BY 人口 DESC;")
want="東京|13960000|'首都'|E69DB1E4BAAC
大阪|2750000|'くいだおれ'|E5A4A7E998AA
京都|1460000|NULL|E4BAACE983BD
Nara|350000|'ナラ'|4E617261"
[ "$got" = "$want" ] || sql_fail "sqlite3 reads
$got
expected
$want"
sql_log "sqlite3 reads the Japanese text as UTF-8 from $name"

# The engine's table, cut by bytes at its rule: the values as sqlite3 gives them and every column
# as wide as its widest value in CP932 bytes (くいだおれ: 10).
got=$(sql_tables first.txt.out | from_932)
want=$(sql_shell_tables "$name" "$select")
[ "$got" = "$want" ] || sql_fail "the engine shows
$got
where sqlite3 answers
$want"
rule=$(grep -a -A1 -F "out $(printf '名前' | to_932)" first.txt.out | sed -n 2p)
[ "$rule" = "out ----  --------  ----------" ] || sql_fail "the rule under the header is: $rule"

# A row that sqlite3 adds, shown by the engine after a restart on the same file.
sql_shell "$name" "INSERT INTO 都市 VALUES ('札幌', 1970000, '北海道');"
{
    echo '@acp 932'
    echo "@init \"$name\""
    echo '@exec'
    echo "$select"
    echo '@exec'
    echo "$bad"
    echo '@stop'
} | to_932 >second.txt
sql_drive second.txt
got=$(sql_tables second.txt.out | from_932)
want=$(sql_shell_tables "$name" "$select")
[ "$got" = "$want" ] || sql_fail "after the restart the engine shows
$got
where sqlite3 answers
$want"
sql_log "the engine shows the Japanese rows as typed, in columns of CP932 cells"

# SQLite's mark under the failing statement's echo stands under 人口, counted in CP932 bytes.
before=$(printf '> SELECT 名前 FROM 都市 ORDER ' | to_932 | wc -c)
mark=$(grep -a -A1 -xF "out $(printf '> %s' "$bad" | to_932)" second.txt.out | sed -n 2p)
[ "$mark" = "out $(printf '%*s^' "$before" '')" ] ||
    sql_fail "the mark under the failed statement is [$mark], expected it after $before blanks"
grep -aqx 'exec 0' second.txt.out || sql_fail "the failed statement did not fail the command"
sql_log "SQLite's mark stands under the Japanese word where it failed"

# Files named in CP932 by the data commands: 表 is 0x95 0x5C, its second byte a backslash in ASCII.
# .once writes the CSV under the Japanese name as UTF-8 text, .import reads it back, .backup copies.
csv='表 一覧.csv'
{
    echo '@acp 932'
    echo "@init \"$name\""
    echo '@exec'
    echo ".once \"$csv\""
    echo 'SELECT 名前, 人口 FROM 都市 ORDER BY 人口 DESC;'
    echo ".import \"$csv\" 表"
    echo '.backup 表.db'
    echo '@stop'
} | to_932 >third.txt
sql_drive third.txt
grep -aq '^exec 0$' third.txt.out && sql_fail "a data command failed: $(from_932 <third.txt.out)"
[ -f "$csv" ] || sql_fail "no file named $csv: $(ls)"
[ "$(head -2 "$csv")" = $'名前,人口\r\n東京,13960000\r' ] || sql_fail "the CSV under $csv holds: $(head -2 "$csv")"
got=$(sql_shell 表.db "SELECT count(*) FROM 都市; SELECT count(*) FROM sqlite_schema WHERE name = '表';")
[ "$got" = $'5\n0' ] || sql_fail "sqlite3 reads the backup 表.db as: $got"
sql_log "the data commands write and read files with Japanese names (a trail byte 0x5C among them)"

# Letters that code page 932 lacks (Polish, Czech, Turkish, accented Greek, an emoji, é) are shown by
# number, never as a look-alike (Ł as L, é as e), while the kanji stay as they are. Each value shown,
# pasted back into a command as the console would send it, stores the same text: sqlite3 compares them.
values=('Łukasz Żółć' 'Dvořák' 'İstanbul' 'Ελληνικά' 'a😀' 'a😁' 'a??' '東京' 'café' '東京 Łódź')
{
    echo '@acp 932'
    echo "@init \"$name\""
    echo '@exec'
    echo 'CREATE TABLE letters(k INTEGER, v TEXT); CREATE TABLE pasted(k INTEGER, v TEXT);'
    for k in "${!values[@]}"; do
        echo "INSERT INTO letters VALUES ($k, CAST(X'$(printf '%s' "${values[$k]}" | od -An -tx1 | tr -d ' \n')' AS TEXT));"
    done
    echo 'SAVE'
    echo '@exec'
    echo 'SELECT v FROM letters ORDER BY k;'
    echo '@stop'
} | to_932 >fourth.txt
sql_drive fourth.txt
# The rows after the rule under the header, in CP932 bytes, without the blanks that pad them.
LC_ALL=C awk '/^out -+$/ { rows = 1; next } rows && /^out \(/ { exit } rows { sub(/^out /, ""); sub(/ +$/, ""); print }' \
    fourth.txt.out >shown.txt
[ "$(wc -l <shown.txt)" = "${#values[@]}" ] || sql_fail "the engine showed: $(from_932 <fourth.txt.out)"
# Code page 932 holds the kanji and the Greek letters without accents, but neither ó nor á.
want="'' || char(321) || 'ukasz ' || char(379, 243, 322, 263)
'Dvo' || char(345, 225) || 'k'
'' || char(304) || 'stanbul'
'Ελληνικ' || char(940)
'a' || char(128512)
'a' || char(128513)
a??
東京
'caf' || char(233)
'東京 ' || char(321, 243) || 'd' || char(378)"
got=$(from_932 <shown.txt)
[ "$got" = "$want" ] || sql_fail "the engine shows
$got
expected
$want"
{
    echo '@acp 932'
    echo "@init \"$(printf '%s' "$name" | to_932)\""
    k=0
    while IFS= read -r shown; do
        echo '@exec'
        case "$shown" in
        \'*) printf 'INSERT INTO pasted VALUES (%s, %s);\n' "$k" "$shown" ;;
        *) printf "INSERT INTO pasted VALUES (%s, '%s');\n" "$k" "$shown" ;;
        esac
        k=$((k + 1))
    done <shown.txt
    echo '@exec'
    echo 'SAVE'
    echo '@stop'
} >fifth.txt
sql_drive fifth.txt
grep -aq '^exec 0$' fifth.txt.out && sql_fail "a pasted value was refused: $(from_932 <fifth.txt.out)"
got=$(sql_shell "$name" "SELECT count(*) FROM letters JOIN pasted USING (k) WHERE letters.v = pasted.v;")
[ "$got" = "${#values[@]}" ] || sql_fail "sqlite3 finds $got of ${#values[@]} pasted values equal to the stored ones:
$(sql_shell "$name" "SELECT k, hex(v) FROM letters; SELECT k, hex(v) FROM pasted;")"
sql_log "letters that code page 932 lacks are shown by number, and pasted back they are the stored text"
