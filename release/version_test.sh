#!/usr/bin/env bash
# The version information of the archive's two programs and of the installer beside it, read back
# from the files through the platform's version functions, as the files' properties in Explorer
# show it.
#   version_test.sh ARCHIVE DRIVER_EXE VERSION
set -euo pipefail
zip=$1 driver=$2 version=$3
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/scripts/wine-env.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/kovapi-version.XXXXXX")
trap 'rm -rf "$work"' EXIT
unzip -q "$zip" kovapi.exe kovdbms.dll -d "$work"
copyright=$(grep -m1 '^Copyright ' "$root/LICENSE")

failures=0
for entry in "kovapi.exe|app|KovAPI console for the KovDBMS database engine" \
    "kovdbms.dll|dll|KovDBMS database engine (SQLite)"; do
    IFS='|' read -r file type description <<<"$entry"
    got=$(wine "$driver" version "Z:${work//\//\\}\\$file" </dev/null) || got="(unreadable)"
    want="file=$version.0 product=$version.0 type=$type os=0x40004 flags=0x00
translation=040904B0
ProductName=KovAPI
FileDescription=$description
FileVersion=$version
ProductVersion=$version
CompanyName=the KovAPI developers
LegalCopyright=$copyright
OriginalFilename=$file
InternalName=${file%.*}"
    if [ "$got" = "$want" ]; then
        echo "$file: $(sed -n 's/^FileDescription=//p' <<<"$got") $version"
    else
        echo "FAIL: $file shows" >&2
        echo "$got" >&2
        echo "expected:" >&2
        echo "$want" >&2
        failures=$((failures + 1))
    fi
done
# The installer (made by NSIS, which names no original file).
setup=${zip%.zip}-setup.exe
got=$(wine "$driver" version "Z:${setup//\//\\}" </dev/null | sed -n '1s/ os=.*//p; 3,8p') || got="(unreadable)"
want="file=$version.0 product=$version.0 type=app
ProductName=KovAPI
FileDescription=KovAPI setup
FileVersion=$version
ProductVersion=$version
CompanyName=the KovAPI developers
LegalCopyright=$copyright"
if [ "$got" = "$want" ]; then
    echo "$(basename "$setup"): KovAPI setup $version"
else
    printf 'FAIL: %s shows\n%s\nexpected:\n%s\n' "$setup" "$got" "$want" >&2
    failures=$((failures + 1))
fi
[ "$failures" -eq 0 ]
