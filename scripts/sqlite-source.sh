#!/usr/bin/env bash
# Makes SQLite's amalgamation (sqlite3.c, sqlite3.h) in build/sqlite/amalgamation from Debian's own
# source package, at the version pinned below, and keeps the unpacked source tree beside it
# (build/sqlite/sqlite3-VERSION), whose ext/ folder holds the extensions the engine compiles in. The source package is fetched with a private apt
# configuration under build/sqlite/apt (the same archives and suites as the system's, as deb-src),
# so the machine's own apt sources and lists stay as they are. The tarballs are checked against the
# checksums of the package's .dsc and unpacked with Debian's patches applied. Quick when done.
#   sqlite-source.sh   (needs apt-get, dpkg-source from dpkg-dev, tclsh from tcl, make, cc)
set -euo pipefail
cd "$(dirname "$0")/.."

# The version Debian 12 ships.
version=3.40.1-2+deb12u2
upstream=${version%-*}
out=build/sqlite
amalgamation=$out/amalgamation
tree=$out/sqlite3-$upstream
if [ "$(cat "$amalgamation/VERSION" 2>/dev/null)" = "$version" ] &&
    [ -s "$amalgamation/sqlite3.c" ] && [ -s "$amalgamation/sqlite3.h" ] &&
    [ -s "$tree/ext/misc/csv.c" ] && [ -s "$tree/ext/recover/sqlite3recover.c" ]; then
    exit 0
fi
echo "sqlite-source: making SQLite $version from Debian's source package" >&2
mkdir -p "$out"
out=$(cd "$out" && pwd)
apt=$out/apt
rm -rf "$apt" "$out/src" "$out/sqlite3-$upstream" "$out/bld" "$amalgamation"
mkdir -p "$apt/sources.list.d" "$apt/lists/partial" "$out/src"
: >"$apt/sources.list"

# The system's deb822 stanzas with their Types line turned into deb-src.
system=/etc/apt/sources.list.d/debian.sources
[ -f "$system" ] || { echo "sqlite-source: no $system to take the archives from" >&2; exit 1; }
awk '/^Types:/ { print "Types: deb-src"; next } { print }' "$system" >"$apt/sources.list.d/debian-src.sources"
opts=(-o "Dir::Etc::SourceList=$apt/sources.list" -o "Dir::Etc::SourceParts=$apt/sources.list.d"
    -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache::pkgcache=" -o "Dir::Cache::srcpkgcache="
    -o "APT::Sandbox::User=root")
apt-get "${opts[@]}" update -qq
(cd "$out/src" && apt-get "${opts[@]}" source --download-only -qq "sqlite3=$version")

dsc=$out/src/sqlite3_${version#*:}.dsc
[ -f "$dsc" ] || { echo "sqlite-source: apt did not fetch $(basename "$dsc")" >&2; exit 1; }
# Every file that the .dsc lists, checked against its Checksums-Sha256 field.
checked=0
while read -r sum size name; do
    [ -n "$name" ] || continue
    file=$out/src/$name
    [ "$(stat -c %s "$file")" = "$size" ] || { echo "sqlite-source: $name has the wrong size" >&2; exit 1; }
    echo "$sum  $file" | sha256sum --quiet -c - || { echo "sqlite-source: $name fails its checksum" >&2; exit 1; }
    checked=$((checked + 1))
done < <(awk '/^Checksums-Sha256:/ { on = 1; next } /^[^ ]/ { on = 0 } on { print $1, $2, $3 }' "$dsc")
[ "$checked" -ge 2 ] || { echo "sqlite-source: the .dsc lists $checked files, expected the orig and debian tarballs" >&2; exit 1; }

(cd "$out" && dpkg-source --no-check -x "$dsc" "sqlite3-$upstream" >/dev/null)
mkdir -p "$out/bld"
(cd "$out/bld" && "../sqlite3-$upstream/configure" --disable-tcl >configure.log 2>&1 &&
    make sqlite3.c >make.log 2>&1) || { echo "sqlite-source: building the amalgamation failed (see $out/bld)" >&2; exit 1; }
mkdir -p "$amalgamation"
cp "$out/bld/sqlite3.c" "$out/bld/sqlite3.h" "$amalgamation/"
echo "$version" >"$amalgamation/VERSION"
# dpkg-source leaves copies of the orig tarballs beside the unpacked tree, which stays for its ext/.
rm -rf "$out/bld" "$out"/sqlite3_*.orig*.tar.*
echo "sqlite-source: $amalgamation/sqlite3.c ($(grep -m1 '#define SQLITE_VERSION ' "$amalgamation/sqlite3.h"))" >&2
