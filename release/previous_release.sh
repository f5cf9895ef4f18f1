#!/usr/bin/env bash
# Builds the previous release from the project's own git history, once, for the installer's tests of
# an upgrade from it: the commit's tree (git archive) is configured as its release tree and its
# installer and archive are made; the result is kept in OUT and made again only for another commit.
#   previous_release.sh SOURCE_DIR COMMIT OUT SQLITE_DIR
# SOURCE_DIR is a git checkout that holds COMMIT (CI's clone of main has the whole history);
# SQLITE_DIR is the amalgamation of this tree, which the old tree takes as it is. Prints nothing but
# errors and the installer's path.
set -euo pipefail
source_dir=$1 commit=$2 out=$3 sqlite_dir=$4

full=$(git -C "$source_dir" rev-parse --verify --quiet "$commit^{commit}") || {
    echo "previous_release: the commit $commit is not in the history of $source_dir (a shallow clone?)" >&2
    exit 1
}
if [ -f "$out/commit" ] && [ "$(cat "$out/commit")" = "$full" ] && ls "$out"/kovapi-*-win32-setup.exe >/dev/null 2>&1; then
    ls "$out"/kovapi-*-win32-setup.exe
    exit 0
fi
rm -rf "$out"
mkdir -p "$out/src"
git -C "$source_dir" archive --format=tar "$full" | tar -x -C "$out/src"
# Its own release preset, on this tree's SQLite; only the packages are built, not its tests.
(
    cd "$out/src"
    cmake --preset release -B "$out/build" -DKOV_SQLITE_DIR="$sqlite_dir" >"$out/configure.log" 2>&1 ||
        { cat "$out/configure.log" >&2; exit 1; }
    cmake --build "$out/build" --target kovapi_release_zip --parallel >"$out/build.log" 2>&1 ||
        { tail -40 "$out/build.log" >&2; exit 1; }
)
cp "$out"/build/kovapi-*-win32-setup.exe "$out"/build/kovapi-*-win32.zip "$out/"
rm -rf "$out/src" "$out/build"
echo "$full" >"$out/commit"
ls "$out"/kovapi-*-win32-setup.exe
