#!/usr/bin/env bash
# CTest's Wine runner on a prefix that is not there yet, as a ctest run by hand meets it before
# scripts/test.sh has made the project's prefix: two tests start while a third is making it; the
# prefix is made once, with user folders of its own, and every test runs in it. Then a prefix of the runner's
# whose Documents has become a link into the home (a prefix made before that rule, or changed by
# hand): the runner makes it a folder of its own again before the test runs. All in a folder of this
# test's own, with a home of its own, so that nothing outside it is touched, whatever the runner does.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/kov-runner.XXXXXX")
export HOME=$work/home KOV_WINEPREFIX=$work/prefix
mkdir "$HOME"
cleanup() {
    WINEPREFIX=$KOV_WINEPREFIX wineserver -k >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    local f
    for f in "$work"/run-*.err; do
        [ -s "$f" ] && { echo "--- $f" >&2; cat "$f" >&2; }
    done
    exit 1
}

# What each test runs: a program of the prefix that names its user's Documents.
run() {
    bash "$root/scripts/wine-run.sh" cmd /c 'echo %USERPROFILE%' </dev/null >"$work/run-$1.out" 2>"$work/run-$1.err"
}
# The user folders of the prefix that are links, one a line.
links() {
    find "$KOV_WINEPREFIX/drive_c/users" -mindepth 2 -maxdepth 2 -type l -printf '%P -> %l\n'
}

# The second and third start while the first is making the prefix.
run 1 &
pids=($!)
for _ in $(seq 1 200); do
    [ -d "$KOV_WINEPREFIX/drive_c" ] && break
    sleep 0.05
done
made=$(stat -c %i "$KOV_WINEPREFIX/drive_c") || fail "the runner did not begin to make the prefix in 10 s"
for i in 2 3; do
    run "$i" &
    pids+=($!)
done
for i in 1 2 3; do
    wait "${pids[i - 1]}" || fail "test $i did not run through the runner"
done
[ -f "$KOV_WINEPREFIX/.kov-ready" ] || fail "the runner made no prefix of the project's"
[ "$(stat -c %i "$KOV_WINEPREFIX/drive_c")" = "$made" ] || fail "the prefix was made again while the first test made it"
profile=$(tr -d '\r' <"$work/run-1.out")
[[ $profile == "C:\\users\\"* ]] || fail "the test's user profile is [$profile]"
for i in 2 3; do
    [ "$(tr -d '\r' <"$work/run-$i.out")" = "$profile" ] || fail "test $i saw another profile: $(cat "$work/run-$i.out")"
done
[ -z "$(links)" ] || fail "the prefix's user folders lead out of it: $(links)"
documents=$KOV_WINEPREFIX/drive_c/users/${profile#"C:\\users\\"}/Documents
[ -d "$documents" ] || fail "no Documents folder at $documents"
echo "# two tests started while a third made the prefix: made once, Documents a folder of its own"

# A link into the home where Documents was: replaced by a folder before the test runs.
rmdir "$documents"
ln -s "$HOME" "$documents"
: >"$HOME/kept.txt"
run 4 || fail "the test did not run through the runner"
[ -z "$(links)" ] || fail "the runner left links: $(links)"
[ -d "$documents" ] || fail "Documents is no folder after the runner"
[ -f "$HOME/kept.txt" ] || fail "the runner touched the home it was linked to"
rm "$HOME/kept.txt"
echo "# a Documents link into the home: a folder of its own again, the home as it was"

# Wine wrote nothing into the home: no links followed, no menu entries or file associations.
[ -z "$(find "$HOME" -mindepth 1 -print -quit)" ] || fail "the home holds: $(find "$HOME" -mindepth 1)"
echo "# nothing written into the home"
