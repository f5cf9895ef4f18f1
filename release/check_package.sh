#!/usr/bin/env bash
# Checks the release archive: the files it holds, their line ends, what its two programs take
# from outside themselves, and that its version rises over the previous release's (an equal version
# is taken only for the same programs: a rebuild of that release).
#   check_package.sh ARCHIVE OBJDUMP VERSION PREVIOUS_DIR
# PREVIOUS_DIR holds the previous release's archive (release/previous_release.sh).
set -uo pipefail
zip=$1 objdump=$2 version=$3
previous=$(ls "$4"/kovapi-*-win32.zip 2>/dev/null | head -n1)

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

[ -f "$zip" ] || { echo "FAIL: no archive $zip (build the release tree first)" >&2; exit 1; }
dir=$(mktemp -d "$PWD/package-check.XXXXXX")
trap 'rm -rf "$dir"' EXIT
unzip -q "$zip" -d "$dir" || { echo "FAIL: cannot unpack $zip" >&2; exit 1; }

# Everything in the archive's root, nothing more.
expected="LICENSE.txt README-Windows.txt kov.ini kovapi.exe kovdbms.dll"
actual=$(unzip -Z1 "$zip" | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//')
[ "$actual" = "$expected" ] || fail "the archive holds [$actual], expected [$expected]"

# Text for Notepad: every line ends in CR LF, the last one included.
for f in LICENSE.txt README-Windows.txt kov.ini; do
    p=$dir/$f
    [ -s "$p" ] || { fail "$f is missing or empty"; continue; }
    bare=$(LC_ALL=C grep -c -v $'\r$' "$p")
    [ "$bare" -eq 0 ] || fail "$f has $bare lines without CR LF"
    [ "$(tail -c 2 "$p" | od -An -tx1 | tr -d ' \n')" = 0d0a ] || fail "$f does not end in CR LF"
done
# The sample settings: the section and each of the three keys once, at the program's own default,
# so that the sample changes nothing that the user did not choose.
ini=$(tr -d '\r' <"$dir/kov.ini")
grep -qx '\[KovAPI\]' <<<"$ini" || fail "kov.ini has no [KovAPI] section"
for pair in FSize=0 InpWndRatio=30 AutoSave=0; do
    key=${pair%=*}
    [ "$(grep -cE "^$key=" <<<"$ini")" -eq 1 ] || fail "kov.ini does not set $key exactly once"
    grep -qx "$pair" <<<"$ini" || fail "kov.ini does not set the default $pair"
done
grep -q 'Copyright (c) 2026 the KovAPI developers' "$dir/LICENSE.txt" || fail "LICENSE.txt lacks the copyright line"

# "DLL NAME" lines, lower case, in the order of the import table.
imported_dlls() {
    awk '/^\tDLL Name: /{print tolower($3)}' <<<"$1"
}
# "dll name" for every function imported by name.
imported_names() {
    awk '/^\tDLL Name: /{dll=tolower($3); next} /^$/{dll=""} dll!="" && /^\t[0-9a-f]+\t/{print dll, $NF}' <<<"$1"
}
exported_names() {
    awk '/^\t\[ *[0-9]+\] / && !/\+base/{print $NF}' <<<"$1"
}
# A list of lines as one line of words.
words() {
    tr '\n' ' ' <<<"$1" | sed 's/ *$//'
}
field() {
    awk -v k="$2" '$1 == k {print $2; exit}' <<<"$1"
}

four=$(printf '%s\n' _KovDBMS_Exec@8 _KovDBMS_Init@16 _KovDBMS_Stop@4 _KovDBMS_VersionNumber@0)

exe=$("$objdump" -p "$dir/kovapi.exe") || { echo "FAIL: objdump cannot read kovapi.exe" >&2; exit 1; }
# The DLLs that kovapi.exe may need. The toolchain's runtime is linked in, so nothing of it may appear.
#   kernel32 user32 gdi32 comctl32  what the console calls; kernel32 also serves the linked-in
#                                   runtime (start-up, threads and locks of winpthread, TLS,
#                                   pseudo-relocations, the unwinder's module lookups)
#   msvcrt                          the C library of Windows itself, which mingw-w64's runtime uses
#   kovdbms                         the engine
allowed="kernel32.dll user32.dll gdi32.dll comctl32.dll msvcrt.dll kovdbms.dll"
dlls=$(imported_dlls "$exe")
for d in $dlls; do
    [[ " $allowed " == *" $d "* ]] || fail "kovapi.exe imports $d, which is neither the engine nor one of [$allowed]"
done
grep -qx kovdbms.dll <<<"$dlls" || fail "kovapi.exe does not import kovdbms.dll"
from_engine=$(imported_names "$exe" | awk '$1 == "kovdbms.dll" {print $2}' | LC_ALL=C sort)
[ "$from_engine" = "$four" ] || fail "kovapi.exe imports from kovdbms.dll [$(words "$from_engine")], expected [$(words "$four")]"
# 32-bit Windows 7 loads a program that asks for subsystem 6.1 or lower.
major=$(field "$exe" MajorSubsystemVersion) minor=$(field "$exe" MinorSubsystemVersion)
if [[ "$major" =~ ^[0-9]+$ && "$minor" =~ ^[0-9]+$ ]]; then
    [ $((major * 100 + minor)) -le 601 ] || fail "kovapi.exe asks for subsystem $major.$minor; Windows 7 takes 6.1 at most"
else
    fail "objdump shows no subsystem version of kovapi.exe"
fi
[ "$(field "$exe" Subsystem)" = 00000002 ] || fail "kovapi.exe is not a Windows GUI program"
grep -q 'symbols stripped' <<<"$exe" || fail "kovapi.exe keeps its symbol table"
if "$objdump" -h "$dir/kovapi.exe" | grep -q ' \.debug'; then fail "kovapi.exe carries debugging sections"; fi

dll=$("$objdump" -p "$dir/kovdbms.dll") || { echo "FAIL: objdump cannot read kovdbms.dll" >&2; exit 1; }
# The engine has SQLite and the toolchain's runtime linked in; it needs Windows' own DLLs alone:
#   kernel32  files, locks, memory, code-page conversions (SQLite's and ours)
#   user32    the message box for a refused file, the Stop window and the messages it runs meanwhile
#   gdi32     the Stop window's font
#   shell32   the user's Documents folder, where the default database lives
#   msvcrt    the C library of Windows itself, which mingw-w64's runtime uses
#   odbc32    the ODBC Driver Manager of Windows, for a connection string in place of a file
engine_allowed="kernel32.dll user32.dll gdi32.dll shell32.dll msvcrt.dll odbc32.dll"
for d in $(imported_dlls "$dll"); do
    [[ " $engine_allowed " == *" $d "* ]] || fail "the engine kovdbms.dll imports $d, which is not one of [$engine_allowed]"
done
exports=$(exported_names "$dll" | LC_ALL=C sort)
[ "$exports" = "$four" ] || fail "the SQLite engine exports [$(words "$exports")], expected exactly [$(words "$four")]"
grep -q 'symbols stripped' <<<"$dll" || fail "kovdbms.dll keeps its symbol table"

# The version: every release has its own, higher than the one before; deployment tools and the
# installers tell an upgrade from a repair by it alone.
previous_version=$(basename "$previous" | sed -n 's/^kovapi-\(.*\)-win32\.zip$/\1/p')
if [ -z "$previous_version" ] || ! unzip -q "$previous" kovapi.exe kovdbms.dll -d "$dir/previous"; then
    fail "cannot read the previous release's archive $previous"
elif [ "$version" = "$previous_version" ]; then
    for f in kovapi.exe kovdbms.dll; do
        cmp -s "$dir/$f" "$dir/previous/$f" ||
            fail "version $version is the previous release's, but its $f differs: raise the version in CMakeLists.txt"
    done
elif [ "$(printf '%s\n%s\n' "$previous_version" "$version" | sort -V | tail -n1)" != "$version" ]; then
    fail "version $version is lower than the previous release's $previous_version"
fi

echo "kovapi.exe imports: $(words "$dlls"); subsystem $major.$minor"
echo "version $version, after the previous release's ${previous_version:-?}"
echo "kovdbms.dll imports: $(words "$(imported_dlls "$dll")")"
echo "archive: $(stat -c %s "$zip") bytes; kovapi.exe $(stat -c %s "$dir/kovapi.exe"), kovdbms.dll $(stat -c %s "$dir/kovdbms.dll")"
[ "$failures" -eq 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
