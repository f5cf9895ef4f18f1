# shellcheck shell=bash source-path=SCRIPTDIR
# Sourced by the SQLite engine's tests: a folder of the test's own with a driver in it (and, under
# Wine, the engine's kovdbms.dll beside it), the driver run on a script, and Debian's sqlite3 shell.
# Set by CTest (tests/sqlite/CMakeLists.txt):
#   KOV_SQL_TIER     wine (sqlite_driver.exe and kovdbms.dll) or native (sqlite_core_driver)
#   KOV_SQL_DRIVER   the driver
#   KOV_SQL_ENGINE   the engine's kovdbms.dll (wine tier)
#   KOV_SQLITE3      the sqlite3 shell
# The Wine tier needs the Wine session of scripts/wine-env.sh (scripts/test.sh starts it).
set -euo pipefail

SQL_LIB_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
SQL_TIER=${KOV_SQL_TIER:?KOV_SQL_TIER is not set}
SQL_DRIVER=${KOV_SQL_DRIVER:?KOV_SQL_DRIVER is not set}
SQLITE3=${KOV_SQLITE3:-sqlite3}
SQL_DIR="" # the test's folder, made by sql_workdir
if [ "$SQL_TIER" = wine ]; then
    # shellcheck source=scripts/wine-env.sh
    source "$SQL_LIB_DIR/../../scripts/wine-env.sh"
fi

sql_fail() {
    echo "FAIL: $*" >&2
    exit 1
}

sql_log() {
    echo "# $*"
}

# A fresh folder NAME under the working directory with the driver (and the engine) in it.
sql_workdir() {
    SQL_DIR=$PWD/$1
    rm -rf "$SQL_DIR"
    mkdir -p "$SQL_DIR"
    cp "$SQL_DRIVER" "$SQL_DIR/"
    if [ "$SQL_TIER" = wine ]; then
        cp "${KOV_SQL_ENGINE:?KOV_SQL_ENGINE is not set}" "$SQL_DIR/kovdbms.dll"
    fi
}

# The command that runs the driver in SQL_DIR on a script there.
sql_driver_command() {
    if [ "$SQL_TIER" = wine ]; then
        echo wine "./$(basename "$SQL_DRIVER")"
    else
        echo "./$(basename "$SQL_DRIVER")"
    fi
}

# Runs the driver on SCRIPT (a file in SQL_DIR) to its end; its lines go to SCRIPT.out.
sql_drive() {
    local script=$1 rc=0
    # shellcheck disable=SC2046
    (cd "$SQL_DIR" && exec $(sql_driver_command) "$script" >"$script.out" 2>"$script.err") || rc=$?
    if [ "$rc" -ne 0 ]; then
        cat "$SQL_DIR/$script.err" >&2
        sql_fail "the driver ended with $rc on $script"
    fi
}

# Debian's sqlite3 shell on a file, waiting for a lock rather than failing at once.
sql_shell() {
    "$SQLITE3" -batch -bail -cmd ".timeout 10000" "$@"
}

# The result tables in a driver's output file, each as its header and rows with the values joined by
# "|" and a blank line after it. The values are cut at the columns that the rule under the header
# marks, by bytes: a fixed-pitch pane gives each byte of the console's code page a cell. A line that
# puts anything but blanks between two columns or past the last, and a column that is not exactly as
# wide as its widest value, give a line starting with MISALIGNED instead.
sql_tables() {
    LC_ALL=C awk '
        function trim(s) {
            sub(/^ +/, "", s)
            sub(/ +$/, "", s)
            return s
        }
        function cut(line, name,    c, v, joined, gap) {
            joined = ""
            for (c = 1; c <= n; c++) {
                if (c > 1) {
                    gap = substr(line, stop[c - 1] + 1, start[c] - stop[c - 1] - 1)
                    if (gap ~ /[^ ]/)
                        bad = bad " " name ": [" line "]"
                }
                v = trim(substr(line, start[c], stop[c] - start[c] + 1))
                if (length(v) > widest[c])
                    widest[c] = length(v)
                joined = joined (c > 1 ? "|" : "") v
            }
            if (length(line) > stop[n])
                bad = bad " " name " past the last column: [" line "]"
            return joined
        }
        !/^out / { next }
        {
            line = substr($0, 5)
            if (!inTable && line ~ /^-+(  -+)*$/ && prev != "") {
                n = 0
                rest = line
                at = 1
                while (match(rest, /-+/)) {
                    n++
                    start[n] = at + RSTART - 1
                    stop[n] = start[n] + RLENGTH - 1
                    widest[n] = 0
                    at += RSTART + RLENGTH - 1
                    rest = substr(rest, RSTART + RLENGTH)
                }
                bad = ""
                inTable = 1
                rows = 0
                table = cut(prev, "header")
                prev = ""
                next
            }
            if (inTable) {
                if (line ~ /^\([0-9]+ rows?/) {
                    for (c = 1; c <= n; c++)
                        if (widest[c] != stop[c] - start[c] + 1)
                            bad = bad " column " c " is " (stop[c] - start[c] + 1) " wide, its widest value " widest[c]
                    print (bad != "" ? "MISALIGNED" bad : table)
                    print ""
                    inTable = 0
                } else {
                    table = table "\n" cut(line, "row " ++rows)
                }
                next
            }
            prev = line
        }
    ' "$1"
}

# The same tables as sqlite3 gives them (header, values joined by "|", NULL as NULL), for each
# query given.
sql_shell_tables() {
    local file=$1 query
    shift
    for query in "$@"; do
        sql_shell -header -list -nullvalue NULL "$file" "$query"
        echo
    done
}
