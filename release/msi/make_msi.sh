#!/usr/bin/env bash
# Makes the KovAPI MSI from the release archive's files with Debian's wixl, then sets with msibuild
# what wixl 0.101 does not write itself: the sample settings' component in the Windows directory is
# never overwritten and never removed (NeverOverwrite 0x80 + Permanent 0x10), and InstallLocation is
# set by an immediate action before the product is registered.
# The two programs' rows get their file version (FILE_VERSION, as their version information has it),
# so that Windows Installer compares versions, not dates, when it replaces them.
#   make_msi.sh TEMPLATE ARCHIVE VERSION FILE_VERSION PRODUCT_CODE UPGRADE_CODE VENDOR ICON OUT
set -euo pipefail
template=$1 zip=$2 version=$3 file_version=$4 product=$5 upgrade=$6 vendor=$7 icon=$8 out=$9

work=$(mktemp -d "${TMPDIR:-/tmp}/kovapi-msi.XXXXXX")
trap 'rm -rf "$work"' EXIT
unzip -q "$zip" -d "$work/files"
# wixl takes the sources' names relative to its working folder.
cp "$icon" "$work/kovapi.ico"
sed -e "s|@KOV_MSI_VERSION@|$version|g" -e "s|@KOV_MSI_PRODUCT_CODE@|$product|g" \
    -e "s|@KOV_MSI_UPGRADE_CODE@|$upgrade|g" -e "s|@KOV_MSI_VENDOR@|$vendor|g" \
    -e "s|@KOV_MSI_ICON@|kovapi.ico|g" -e "s|@KOV_MSI_FILES@|files|g" "$template" >"$work/kovapi.wxs"
if grep -q '@KOV_MSI_' "$work/kovapi.wxs"; then
    echo "make_msi: names left unfilled in $template" >&2
    exit 1
fi
mkdir -p "$(dirname "$out")"
(cd "$work" && wixl -a x86 -o kovapi.msi kovapi.wxs) >"$work/wixl.log" 2>&1 || { cat "$work/wixl.log" >&2; exit 1; }
msibuild "$work/kovapi.msi" \
    -q "UPDATE Component SET Attributes = 144 WHERE Component = 'Settings'" \
    -q "UPDATE CustomAction SET Type = 51 WHERE Action = 'KovInstallLocation'" \
    -q "UPDATE InstallExecuteSequence SET Sequence = 1001 WHERE Action = 'KovInstallLocation'" \
    -q "UPDATE File SET Version = '$file_version' WHERE File = 'kovapi.exe' OR File = 'kovdbms.dll'"
# What the fixes must have left: checked here, so that another wixl cannot change it unseen.
[ "$(msiinfo export "$work/kovapi.msi" Component | tr -d "\r" | awk -F'\t' '$1 == "Settings" { print $4 }')" = 144 ] ||
    { echo "make_msi: the settings' component is not NeverOverwrite and Permanent" >&2; exit 1; }
[ "$(msiinfo export "$work/kovapi.msi" InstallExecuteSequence | tr -d "\r" | awk -F'\t' '$1 == "KovInstallLocation" { print $3 }')" = 1001 ] ||
    { echo "make_msi: InstallLocation is not set before the product is registered" >&2; exit 1; }
[ "$(msiinfo export "$work/kovapi.msi" File | tr -d "\r" | awk -F'\t' '$5 == "'"$file_version"'"' | wc -l)" = 2 ] ||
    { echo "make_msi: the programs carry no file version" >&2; exit 1; }
mv "$work/kovapi.msi" "$out"
