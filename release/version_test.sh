#!/usr/bin/env bash
# The version information of the archive's two programs and of the installer beside it, read back
# from the files through the platform's version functions, as the files' properties in Explorer
# show it; and the MSI's version and codes.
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
# The application manifests: the resource that Windows reads (1 for the program, 2 for the DLL),
# taken by Windows as an activation context, well-formed XML that asks for the invoker's rights and
# names the supported Windows versions, and no dependent assembly (no common controls 6).
# Windows 8.1, 7, 8, 10 and 11, Vista (sorted as the test sorts them).
supported="{1f676c76-80e1-4239-95bb-83d0f6d0da78} {35138b9a-5d96-4fbd-8e2d-a2440225f93a} \
{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38} {8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a} {e2011457-1546-43c5-a5fe-008deee3d3f0}"
xpath() {
    xmllint --xpath "$2" "$1" 2>/dev/null
}
for entry in "kovapi.exe|1" "kovdbms.dll|2"; do
    IFS='|' read -r file id <<<"$entry"
    manifest=$work/$file.manifest
    head=$(wine "$driver" manifest "Z:${work//\//\\}\\$file" </dev/null >"$manifest.raw" && head -n1 "$manifest.raw") ||
        head="(no manifest: $(head -n1 "$manifest.raw"))"
    tail -n +2 "$manifest.raw" >"$manifest"
    problems=()
    [ "$head" = "manifest id=$id actctx=ok" ] || problems+=("the resource: $head")
    if ! xmllint --noout "$manifest" 2>"$work/xmllint.log"; then
        problems+=("not well-formed XML: $(head -n1 "$work/xmllint.log")")
    else
        m="/*[local-name()='assembly']"
        level=$(xpath "$manifest" "string($m//*[local-name()='requestedExecutionLevel']/@level)")
        ui=$(xpath "$manifest" "string($m//*[local-name()='requestedExecutionLevel']/@uiAccess)")
        [ "$level/$ui" = "asInvoker/false" ] || problems+=("execution level [$level], uiAccess [$ui]")
        ids=$(xpath "$manifest" "$m//*[local-name()='supportedOS']/@Id" | sed 's/.*Id="\([^"]*\)".*/\1/' | LC_ALL=C sort |
            tr '\n' ' ' | sed 's/ $//')
        [ "$ids" = "$supported" ] || problems+=("supportedOS [$ids]")
        deps=$(xpath "$manifest" "count($m/*[local-name()='dependency'])")
        [ "$deps" = 0 ] || problems+=("$deps dependent assemblies")
        identity=$(xpath "$manifest" "string($m/*[local-name()='assemblyIdentity']/@version)")
        [ "$identity" = "$version.0" ] || problems+=("assembly version [$identity]")
    fi
    if [ ${#problems[@]} -eq 0 ]; then
        echo "$file: manifest $id, asInvoker, $(wc -w <<<"$ids") supported Windows versions"
    else
        printf 'FAIL: the manifest of %s: %s\n' "$file" "${problems[@]}" >&2
        failures=$((failures + 1))
    fi
done

# The installer (made by NSIS, which names no original file).
setup=${zip%.zip}-setup.exe
got=$(wine "$driver" version "Z:${setup//\//\\}" </dev/null | sed -n '1s/ os=.*//p; 3,8p') || got="(unreadable)"
want="file=$version.0 product=$version.0 type=app
ProductName=KovAPI
FileDescription=KovAPI installer
FileVersion=$version
ProductVersion=$version
CompanyName=the KovAPI developers
LegalCopyright=$copyright"
if [ "$got" = "$want" ]; then
    echo "$(basename "$setup"): KovAPI installer $version"
else
    printf 'FAIL: %s shows\n%s\nexpected:\n%s\n' "$setup" "$got" "$want" >&2
    failures=$((failures + 1))
fi
# The MSI beside them: its ProductVersion, and a ProductCode of its own version (a name-based UUID,
# so that two builds of one version agree).
msi=${zip%.zip}.msi
property() {
    msiinfo export "$msi" Property | tr -d '\r' | awk -F'\t' -v k="$1" '$1 == k { print $2 }'
}
code=$(python3 -c "import uuid, sys; print('{%s}' % str(uuid.uuid5(uuid.UUID('e3270ddd-cd7b-43d1-917c-834e351ef156'), 'KovAPI ' + sys.argv[1])).upper())" "$version")
got="$(property ProductName) $(property ProductVersion) $(property ProductCode) $(property UpgradeCode)"
want="KovAPI $version $code {EA91B6B9-8D67-468E-B065-869820F3F724}"
if [ "$got" = "$want" ]; then
    echo "$(basename "$msi"): $got"
else
    printf 'FAIL: %s shows [%s], expected [%s]\n' "$msi" "$got" "$want" >&2
    failures=$((failures + 1))
fi
[ "$failures" -eq 0 ]
