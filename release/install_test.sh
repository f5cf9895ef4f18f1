#!/usr/bin/env bash
# The installer as an administrator runs it, in a fresh Wine prefix: a silent install; the files,
# the Start menu shortcut, the uninstall entry and kov.ini where they belong; the installed console
# started from the shortcut's target in the shortcut's working folder and driven through the
# keyboard; an upgrade (the installer run again) that keeps the user's kov.ini and database; and a
# silent uninstall that removes everything it installed and leaves kov.ini and the database.
#   install_test.sh SETUP_EXE DRIVER_EXE VERSION
# The archive made by the same build lies beside the installer.
set -euo pipefail
setup=$1 driver=$2 version=$3
zip=${setup%-setup.exe}.zip
# shellcheck source=release/console.sh
source "$(dirname "${BASH_SOURCE[0]}")/console.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/kovapi-install.XXXXXX")
console_up "$work" "$driver"
lap "fresh Wine prefix"

c=$WINEPREFIX/drive_c
program=$c/Program\ Files/KovAPI
menu=$c/ProgramData/Microsoft/Windows/Start\ Menu/Programs/KovAPI
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\KovAPI'
ini=$c/windows/kov.ini

winpath() {
    printf 'Z:%s' "${1//\//\\}"
}
# A value of a registry key, or nothing.
reg_value() {
    wine reg query "$1" /v "$2" </dev/null 2>/dev/null | tr -d '\r' |
        awk -v name="$2" '$1 == name && $2 ~ /^REG_/ { sub(/^ *[^ ]+ +REG_[A-Z_]+ +/, ""); print }'
}
reg_exists() {
    wine reg query "$1" </dev/null >/dev/null 2>&1
}
# The files of a folder, by name, on one line.
listing() {
    (cd "$1" && find . -type f | sed 's|^\./||' | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//')
}
run_setup() {
    local rc=0
    drive launch-all 60 "$(winpath "$setup") /S" || rc=$?
    [ "$rc" -eq 0 ] || fail "the installer ended with code $rc"
}

# --- Install ---------------------------------------------------------------------------------------
[ ! -e "$ini" ] || fail "the fresh prefix already has a kov.ini"
run_setup
lap "silent install"

[ "$(listing "$program")" = "LICENSE.txt README-Windows.txt Uninstall.exe kov.ini kovapi.exe kovdbms.dll" ] ||
    fail "Program Files\\KovAPI holds [$(listing "$program")]"
# The same programs and texts as the archive of the same build.
mkdir "$work/zip"
unzip -q "$zip" -d "$work/zip"
for f in $(listing "$work/zip"); do
    cmp -s "$work/zip/$f" "$program/$f" || fail "the installed $f differs from the archive's"
done
[ "$(listing "$menu")" = "KovAPI.lnk Uninstall.lnk" ] || fail "the Start menu folder holds [$(listing "$menu")]"

# The shortcut starts the installed exe, without arguments, in a KovAPI folder of the documents.
link=$(drive shortcut 'C:\ProgramData\Microsoft\Windows\Start Menu\Programs\KovAPI\KovAPI.lnk') ||
    fail "cannot read the shortcut"
target=$(sed -n 's/^target=//p' <<<"$link" | sed 's/\\\\/\\/g')
folder=$(sed -n 's/^folder=//p' <<<"$link" | sed 's/\\\\/\\/g')
[ "$target" = 'C:\Program Files\KovAPI\kovapi.exe' ] || fail "the shortcut starts $target"
[ "$(sed -n 's/^arguments=//p' <<<"$link")" = "" ] || fail "the shortcut gives arguments: $link"
[ "$folder" = 'C:\users\Public\Documents\KovAPI' ] || fail "the shortcut's working folder is $folder"
docs=$(winepath -u "$folder" 2>/dev/null) && [ -d "$docs" ] || fail "the working folder $folder was not made"
[ -z "$(ls -A "$docs")" ] || fail "the working folder is not empty after the install"

# Listed among the installed programs.
for pair in "DisplayName|KovAPI" "DisplayVersion|$version" "Publisher|the KovAPI developers" \
    'UninstallString|"C:\Program Files\KovAPI\Uninstall.exe"'; do
    IFS='|' read -r name want <<<"$pair"
    got=$(reg_value "$uninstall_key" "$name")
    [ "$got" = "$want" ] || fail "uninstall entry: $name is [$got], expected [$want]"
done

# The sample settings in the Windows directory, where the console looks.
cmp -s "$ini" "$work/zip/kov.ini" || fail "the Windows directory's kov.ini is not the sample"
lap "files, shortcut, uninstall entry, kov.ini"

# --- The installed console, as the shortcut starts it -------------------------------------------------
console_start "$docs" "$target"
console_session
console_exit
console_expect_db "$docs/kov.db"
lap "kov.db saved on close in the working folder"

# --- Upgrade: the installer run again over the install ------------------------------------------------
# The user's own settings (AutoSave off, a font size of their choice) and the database stay.
printf '[KovAPI]\r\nFSize=14\r\nAutoSave=0\r\n; mine\r\n' >"$ini"
cp "$ini" "$work/user-kov.ini"
cp "$docs/kov.db" "$work/user-kov.db"
run_setup
cmp -s "$ini" "$work/user-kov.ini" || fail "the upgrade changed the user's kov.ini"
cmp -s "$docs/kov.db" "$work/user-kov.db" || fail "the upgrade changed the database"
[ "$(listing "$program")" = "LICENSE.txt README-Windows.txt Uninstall.exe kov.ini kovapi.exe kovdbms.dll" ] ||
    fail "after the upgrade Program Files\\KovAPI holds [$(listing "$program")]"
[ "$(listing "$menu")" = "KovAPI.lnk Uninstall.lnk" ] || fail "after the upgrade the Start menu holds [$(listing "$menu")]"
[ "$(reg_value "$uninstall_key" DisplayVersion)" = "$version" ] || fail "no uninstall entry after the upgrade"
lap "upgrade keeps kov.ini and kov.db"

# --- Uninstall -------------------------------------------------------------------------------------
# The uninstaller runs on from a copy of itself; launch-all waits for that copy too.
rc=0
drive launch-all 60 "\"C:\\Program Files\\KovAPI\\Uninstall.exe\" /S" || rc=$?
[ "$rc" -eq 0 ] || fail "the uninstaller ended with code $rc"
[ ! -e "$program" ] || fail "Program Files\\KovAPI is left with [$(listing "$program")]"
[ ! -e "$menu" ] || fail "the Start menu folder is left with [$(listing "$menu")]"
! reg_exists "$uninstall_key" || fail "the uninstall entry is left"
! reg_exists 'HKLM\Software\the KovAPI developers\KovAPI' || fail "the install folder's registry key is left"
cmp -s "$ini" "$work/user-kov.ini" || fail "the uninstaller changed or removed kov.ini"
cmp -s "$docs/kov.db" "$work/user-kov.db" || fail "the uninstaller changed or removed the database"
lap "silent uninstall leaves kov.ini and kov.db"
