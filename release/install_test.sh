#!/usr/bin/env bash
# The installer as an administrator meets it, in a table of scenarios, each in a fresh Wine prefix
# of its own (a copy of one fresh prefix) and on a virtual display of its own, run side by side.
# Each checks what it leaves: the program's files, the uninstall entry, the Start menu entry, kov.ini
# in the Windows directory, the database and the exit codes.
#   install_test.sh SETUP_EXE DRIVER_EXE VERSION OLDER_SETUP OLDER_VERSION NEWER_SETUP NEWER_VERSION
#       PREVIOUS_DIR [SCENARIO]
# Without SCENARIO all of them run. The archive and the MSI made by the same build lie beside each
# installer; PREVIOUS_DIR holds the previous release's installer, built from its commit.
set -euo pipefail
setup=$1 driver=$2 version=$3 older_setup=$4 older_version=$5 newer_setup=$6 newer_version=$7
previous_setup=$(ls "$8"/kovapi-*-win32-setup.exe | head -n1)
scenario=${9:-}
zip=${setup%-setup.exe}.zip
msi=${setup%-setup.exe}.msi older_msi=${older_setup%-setup.exe}.msi newer_msi=${newer_setup%-setup.exe}.msi
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# first-install   silent install, the console from its shortcut, SQL typed, saved into the user's
#                 Documents; a silent uninstall that removes the unchanged sample kov.ini
# moved-upgrade   an older version into /D=C:\Tools\KovAPI over the user's own kov.ini, then the
#                 upgrade without /D into that folder, found also as the first release kept it
#                 (its traces removed); the uninstall keeps the user's kov.ini
# repair          the same version again over missing and broken files, then over a folder that is
#                 gone; the uninstall keeps the sample kov.ini that the user changed
# downgrade       a newer version installed: /S refuses, the question answered No changes nothing,
#                 /S /ALLOWDOWNGRADE installs
# running         the console running: install and uninstall, silent and interactive, change nothing
# wizard          the pages of an upgrade in order with their texts; Cancel on the folder page changes
#                 nothing; an install to the Finish page, whose Run starts the console
# japanese        the wizard in Japanese, the installer's own texts included, every text within
#                 its control
# previous-upgrade  the previous release (built from its commit) used as its Start menu entry starts
#                 it, a table saved in its shared database; the upgrade page says so; after the
#                 upgrade the console's first start copies it and says so, the table is there
# previous-clean  the previous release, never used, upgraded and uninstalled: nothing of either left
# in-use          every file that setup and the uninstaller write or remove, held open in turn:
#                 exit code 2 and every file's bytes as before; interactively the installer's own
#                 text names the file
# quiet-uninstall the entry's QuietUninstallString run as written: 2 while the console runs, 0
#                 after with the folder gone, and no copy of the uninstaller left; its
#                 UninstallString cancelled: 1
# per-user        /CURRENTUSER: the user's own folder, entry and Start menu, nothing of the
#                 administrator's; its uninstall
# msi             the MSI: an older MSI, the major upgrade over it, repair of a deleted DLL, the
#                 older one refused over it, the uninstall; its ProductCode from its version
SCENARIOS=(first-install moved-upgrade repair downgrade running wizard japanese previous-upgrade previous-clean
    in-use quiet-uninstall per-user msi)

if [ -z "$scenario" ]; then
    # One fresh prefix, copied for each scenario.
    work=$(mktemp -d "${TMPDIR:-/tmp}/kovapi-install.XXXXXX")
    trap 'rm -rf "$work"' EXIT
    start=$EPOCHREALTIME
    (
        export KOV_WINEPREFIX=$work/template
        source "$here/../scripts/wine-env.sh"
        kov_prefix
        wineserver -k 2>/dev/null || true
        wineserver -w 2>/dev/null || true
    )
    echo "fresh Wine prefix made in $(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", b - a }') s"
    declare -A pids
    for s in "${SCENARIOS[@]}"; do
        KOV_INSTALL_TEMPLATE=$work/template DISPLAY="" bash "$0" "${@:1:8}" "$s" >"$work/$s.log" 2>&1 &
        pids[$s]=$!
        sleep 0.3
    done
    failed=()
    for s in "${SCENARIOS[@]}"; do
        rc=0
        wait "${pids[$s]}" || rc=$?
        echo "=== $s: $([ "$rc" -eq 0 ] && echo passed || echo "FAILED ($rc)")"
        sed 's/^/    /' "$work/$s.log"
        [ "$rc" -eq 0 ] || failed+=("$s")
    done
    echo "all scenarios in $(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", b - a }') s"
    [ ${#failed[@]} -eq 0 ] || { echo "FAIL: ${failed[*]}" >&2; exit 1; }
    exit 0
fi

# --- One scenario --------------------------------------------------------------------------------------
# shellcheck source=release/console.sh
source "$here/console.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/kovapi-$scenario.XXXXXX")
cp -a "$KOV_INSTALL_TEMPLATE" "$work/prefix"
unset DISPLAY
console_up "$work" "$driver"
lap "prefix copied, display and Wine up"

c=$WINEPREFIX/drive_c
default_dir='C:\Program Files\KovAPI'
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\KovAPI'
vendor_key='HKLM\Software\the KovAPI developers'
menu_link=$c/ProgramData/Microsoft/Windows/Start\ Menu/Programs/KovAPI.lnk
desktop_link=$c/users/Public/Desktop/KovAPI.lnk
ini=$c/windows/kov.ini
docs=$(console_documents)
[ -d "$docs" ] || fail "no Documents folder at $docs"
files="LICENSE.txt README-Windows.txt Uninstall.exe kov.ini kovapi.exe kovdbms.dll"
user_uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\KovAPI'
appdata=$(wine cmd /c 'echo %APPDATA%' </dev/null 2>/dev/null | tr -d '\r')
user_menu="$appdata\\Microsoft\\Windows\\Start Menu\\Programs"
temp=$(winepath -u "$(wine cmd /c 'echo %TEMP%' </dev/null 2>/dev/null | tr -d '\r')" 2>/dev/null)
public_docs=$c/users/Public/Documents
mkdir "$work/zip"
unzip -q "$zip" -d "$work/zip"
sample=$work/zip/kov.ini

winpath() {
    printf 'Z:%s' "${1//\//\\}"
}
unixpath() {
    winepath -u "$1" 2>/dev/null
}
reg_value() {
    wine reg query "$1" /v "$2" </dev/null 2>/dev/null | tr -d '\r' |
        awk -v name="$2" '$1 == name && $2 ~ /^REG_/ { sub(/^ *[^ ]+ +/, ""); print }'
}
reg_exists() {
    wine reg query "$1" </dev/null >/dev/null 2>&1
}
listing() {
    (cd "$1" && find . -type f | sed 's|^\./||' | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//')
}
# Runs a setup or uninstaller command line and waits for it and every process it starts: its exit code.
run() {
    local rc=0
    drive launch-all 90 "$1" || rc=$?
    echo "$rc"
}
setup_of() {
    case $1 in
    older) winpath "$older_setup" ;;
    newer) winpath "$newer_setup" ;;
    *) winpath "$setup" ;;
    esac
}
expect_rc() {
    [ "$2" = "$1" ] || fail "$3 ended with exit code $2, expected $1"
}
# Everything that an install consists of, as text, for "nothing changed".
state() {
    {
        { find "$c/Program Files" "$c/Tools" "$c/Other" -path '*KovAPI*' -type f 2>/dev/null || true; } | LC_ALL=C sort |
            while read -r f; do md5sum "$f"; done
        wine reg query "$uninstall_key" </dev/null 2>/dev/null | tr -d '\r' || true
        ls "$c/ProgramData/Microsoft/Windows/Start Menu/Programs" "$c/users/Public/Desktop" 2>/dev/null || true
        md5sum "$ini" 2>/dev/null || echo "no kov.ini"
        { find "$docs" -type f 2>/dev/null || true; } | LC_ALL=C sort | while read -r f; do md5sum "$f"; done
    } | sed "s|$c||g"
}
expect_unchanged() {
    local now
    now=$(state)
    [ "$now" = "$1" ] || fail "$2 changed the install:$(diff <(echo "$1") <(echo "$now") | sed 's/^/ /')"
}

# Installed in the Windows folder DIR as version VERSION: the files of the archive, the uninstaller of
# that version, one Start menu entry, the full uninstall entry, no key of the vendor.
# With a third argument "user": installed for the user alone (the entry under HKCU, the user's own
# Start menu).
expect_installed() {
    local dir=$1 want_version=$2 key=$uninstall_key menu='C:\ProgramData\Microsoft\Windows\Start Menu\Programs'
    local program f pair name want got link
    if [ "${3:-}" = user ]; then
        key=$user_uninstall_key menu=$user_menu
    fi
    program=$(unixpath "$dir")
    [ "$(listing "$program")" = "$files" ] || fail "$dir holds [$(listing "$program")]"
    for f in $(listing "$work/zip"); do
        cmp -s "$work/zip/$f" "$program/$f" || fail "the installed $f differs from the archive's"
    done
    got=$(drive version "$dir\\Uninstall.exe" | sed -n 's/^FileDescription=//p; s/^FileVersion=//p' | tr '\n' ' ')
    [ "$got" = "KovAPI uninstall $want_version " ] || fail "Uninstall.exe shows [$got], expected KovAPI uninstall $want_version"
    for pair in "DisplayName|REG_SZ    KovAPI" "DisplayVersion|REG_SZ    $want_version" \
        "Publisher|REG_SZ    the KovAPI developers" "InstallLocation|REG_SZ    $dir" \
        "DisplayIcon|REG_SZ    $dir\\kovapi.exe" "UninstallString|REG_SZ    \"$dir\\Uninstall.exe\" _?=$dir" \
        "QuietUninstallString|REG_SZ    \"$dir\\Uninstall.exe\" /S _?=$dir" \
        "NoModify|REG_DWORD    0x1" "NoRepair|REG_DWORD    0x1"; do
        IFS='|' read -r name want <<<"$pair"
        got=$(reg_value "$key" "$name")
        [ "$got" = "$want" ] || fail "uninstall entry: $name is [$got], expected [$want]"
    done
    got=$(reg_value "$key" EstimatedSize)
    [[ "$got" =~ ^REG_DWORD\ +0x([0-9a-f]+)$ ]] && [ $((16#${BASH_REMATCH[1]})) -ge 1000 ] ||
        fail "uninstall entry: EstimatedSize is [$got], expected the KiB of the files"
    ! reg_exists "$vendor_key" || fail "the vendor's registry key is there"
    [ ! -e "$(unixpath "$menu")/KovAPI" ] || fail "a Start menu folder KovAPI is there"
    link=$(drive shortcut "$menu\\KovAPI.lnk") || fail "no Start menu entry in $menu"
    want="target=${dir//\\/\\\\}\\\\kovapi.exe
arguments=
folder=%USERPROFILE%\\\\Documents
description=Console for the KovDBMS database engine"
    [ "$link" = "$want" ] || fail "the Start menu entry is [$link], expected [$want]"
}

expect_not_installed() {
    local where i
    # The uninstaller's own file, and with it its folder, go a few seconds after it has ended.
    for i in $(seq 1 100); do
        [ -e "$c/Program Files/KovAPI" ] || [ -e "$c/Tools/KovAPI" ] || [ -e "$c/Other/KovAPI" ] || break
        sleep 0.1
    done
    for where in "$c/Program Files/KovAPI" "$c/Tools/KovAPI" "$c/Other/KovAPI" "$menu_link" "$desktop_link"; do
        [ ! -e "$where" ] || fail "$where is left$([ -d "$where" ] && echo " with [$(listing "$where")]")"
    done
    ! reg_exists "$uninstall_key" || fail "the uninstall entry is left"
    ! reg_exists "$vendor_key" || fail "the vendor's registry key is left"
}

# A value of the uninstall entry, as written (without its type).
entry_value() {
    reg_value "${2:-$uninstall_key}" "$1" | sed 's/^REG_[A-Z_]* *//'
}
# Runs a command line of the uninstall entry as a deployment tool does: waits for that process alone
# (not for any it starts) and gives its exit code.
run_entry() {
    local command rc=0
    command=$(entry_value "$1" "${2:-$uninstall_key}")
    [ -n "$command" ] || fail "the uninstall entry has no $1"
    drive launch 90 "$command" || rc=$?
    echo "$rc"
}
# No uninstaller left in the user's temporary folder (after the hidden command prompt that removes
# the moved one has had its time).
expect_no_uninstaller_left() {
    local left i
    for i in $(seq 1 100); do
        left=$(find "$temp" \( -iname 'Uninstall.exe' -o -iname 'Un_*.exe' -o -iname '~nsu*' \) 2>/dev/null || true)
        [ -z "$left" ] && return 0
        sleep 0.1
    done
    fail "an uninstaller is left in the temporary folder: $left"
}

# The console, started from the installed folder, as a running program the installer must not touch.
start_console() {
    console_start "$docs" "$1"
    drive wait-window 20 >/dev/null || fail "the console's window did not appear"
}
stop_console() {
    drive close >/dev/null || fail "cannot close the console"
    local rc=0
    wait "$console_pid" || rc=$?
    console_pid=""
    [ "$rc" -eq 0 ] || fail "the console ended with exit code $rc"
}

# The running console's working folder is the Unix folder DIR: a file that it writes under a bare
# name lands there, not in the program folder.
expect_working_folder() {
    local xid
    xid=$(drive xid) || fail "no X window for the main window"
    timeout 10 xdotool windowfocus --sync "$xid" || fail "the KovAPI window did not take the keyboard focus"
    console_run '.once notes.csv'
    console_run 'SELECT 1 AS a;'
    drive wait output contains 'notes.csv.' 5 || fail "the console did not write notes.csv"
    [ -f "$1/notes.csv" ] || fail "notes.csv is not in $1: the console's working folder is another"
    [ "$(find "$c" -name notes.csv | wc -l)" = 1 ] || fail "notes.csv was written elsewhere too: $(find "$c" -name notes.csv)"
}

# An interactive setup, in the background: its exit code is in $work/wizard.rc when it ends.
wizard_start() {
    rm -f "$work/wizard.rc"
    (
        rc=0
        drive launch-all 120 "$1" || rc=$?
        echo "$rc" >"$work/wizard.rc"
    ) &
}
wizard_wait() {
    local i
    for i in $(seq 1 300); do
        [ -s "$work/wizard.rc" ] && break
        sleep 0.1
    done
    [ -s "$work/wizard.rc" ] || fail "the setup did not end"
    cat "$work/wizard.rc"
}
# The dialogs now shown; fails unless one of them shows TEXT (escaped as kovdriver prints it).
expect_dialog() {
    local shown i
    for i in $(seq 1 50); do
        shown=$(drive dialogs 5 2>/dev/null) || shown=""
        grep -qF -- "$1" <<<"$shown" && return 0
        sleep 0.1
    done
    fail "no dialog shows [$1]; shown: $shown"
}
# A Japanese text as kovdriver shows it: bytes of code page 932, escaped.
jtext() {
    printf '%s' "$1" | iconv -f UTF-8 -t CP932 | perl -pe 's/\\/\\\\/g; s/([\x00-\x1f\x7f-\xff])/sprintf("\\x%02X", ord($1))/ge'
}
# Every static text of the shown wizard fits its control, in the wizard's Japanese font (NSIS's
# language file names it; Debian's IPA Gothic stands in for it under Wine).
expect_fits() {
    local out rc=0
    out=$(drive clipped 'ＭＳ Ｐゴシック' 9 5) || rc=$?
    [ "$rc" -eq 0 ] || fail "$1 cuts its texts: $(perl -pe 's/\\(\\|x([0-9A-F]{2}))/$1 eq "\\" ? "\\" : chr(hex($2))/ge' <<<"$out" | iconv -f CP932 -t UTF-8)"
}
press() {
    drive press "$1" 10 || fail "cannot press $1: $(drive dialogs 1 2>&1)"
}

case $scenario in
first-install)
    [ ! -e "$ini" ] || fail "the fresh prefix already has a kov.ini"
    expect_rc 0 "$(run "$(setup_of current) /S")" "the silent install"
    expect_installed "$default_dir" "$version"
    cmp -s "$ini" "$sample" || fail "the Windows directory's kov.ini is not the sample"
    [ ! -e "$desktop_link" ] || fail "a desktop shortcut was made without being chosen"
    lap "silent install: files, entry, Start menu, kov.ini"

    # As the Start menu entry starts it: in the user's Documents, without arguments.
    console_start "$docs" 'C:\Program Files\KovAPI\kovapi.exe'
    console_session
    console_exit
    console_expect_db "$docs/KovAPI/kov.db"
    [ ! -e "$docs/kov.db" ] && [ ! -e "$c/Program Files/KovAPI/kov.db" ] || fail "a kov.db outside Documents\\KovAPI"
    cp "$docs/KovAPI/kov.db" "$work/kov.db"

    expect_rc 0 "$(run_entry QuietUninstallString)" "the silent uninstall"
    expect_not_installed
    [ ! -e "$ini" ] || fail "the unchanged sample kov.ini was left in the Windows directory"
    cmp -s "$docs/KovAPI/kov.db" "$work/kov.db" || fail "the uninstaller changed or removed the database"
    lap "silent uninstall: the sample kov.ini goes, kov.db stays"
    ;;

moved-upgrade)
    printf '[KovAPI]\r\nFSize=14\r\nAutoSave=1\r\n; mine\r\n' >"$ini"
    cp "$ini" "$work/user-kov.ini"
    mkdir -p "$docs/KovAPI"
    printf 'the user data' >"$docs/KovAPI/kov.db"
    expect_rc 0 "$(run "$(setup_of older) /S /D=C:\\Tools\\KovAPI")" "the older version's install into C:\\Tools"
    expect_installed 'C:\Tools\KovAPI' "$older_version"
    [ ! -e "$c/Program Files/KovAPI" ] || fail "/D= also made Program Files\\KovAPI"
    cmp -s "$ini" "$work/user-kov.ini" || fail "the install changed the user's kov.ini"
    lap "older version in C:\\Tools\\KovAPI, kov.ini kept"

    # As the first release's installer left it: the folder in a key of the vendor, no InstallLocation,
    # a Start menu folder with the program's and the uninstaller's shortcuts.
    wine reg add "$vendor_key\\KovAPI" /ve /d 'C:\Tools\KovAPI' /f </dev/null >/dev/null 2>&1
    wine reg delete "$uninstall_key" /v InstallLocation /f </dev/null >/dev/null 2>&1
    mkdir -p "${menu_link%.lnk}"
    cp "$menu_link" "${menu_link%.lnk}/KovAPI.lnk"
    cp "$menu_link" "${menu_link%.lnk}/Uninstall.lnk"
    reg_exists "$vendor_key\\KovAPI" && [ -z "$(reg_value "$uninstall_key" InstallLocation)" ] ||
        fail "cannot make the first release's traces"
    expect_rc 0 "$(run "$(setup_of current) /S")" "the upgrade"
    expect_installed 'C:\Tools\KovAPI' "$version"
    [ ! -e "$c/Program Files/KovAPI" ] || fail "the upgrade went to Program Files, not to the installed folder"
    cmp -s "$ini" "$work/user-kov.ini" || fail "the upgrade changed the user's kov.ini"
    [ "$(cat "$docs/KovAPI/kov.db")" = 'the user data' ] || fail "the upgrade changed the database"
    lap "upgrade in place in C:\\Tools\\KovAPI"

    # Moved by /D= on the next run: the program goes with it, one entry stays.
    expect_rc 0 "$(run "$(setup_of current) /S /D=C:\\Other\\KovAPI")" "the install moved to C:\\Other"
    expect_installed 'C:\Other\KovAPI' "$version"
    [ ! -e "$c/Tools/KovAPI" ] || fail "the move left C:\\Tools\\KovAPI with [$(listing "$c/Tools/KovAPI")]"
    lap "moved by /D= to C:\\Other\\KovAPI"
    expect_rc 0 "$(run '"C:\Other\KovAPI\Uninstall.exe" /S')" "the silent uninstall"
    expect_not_installed
    cmp -s "$ini" "$work/user-kov.ini" || fail "the uninstaller removed or changed the user's kov.ini"
    [ "$(cat "$docs/KovAPI/kov.db")" = 'the user data' ] || fail "the uninstaller changed the database"
    lap "uninstall keeps the user's kov.ini and the database"
    ;;

repair)
    expect_rc 0 "$(run "$(setup_of current) /S")" "the install"
    program=$c/Program\ Files/KovAPI
    rm "$program/kovapi.exe" "$menu_link"
    : >"$program/kovdbms.dll"
    expect_rc 0 "$(run "$(setup_of current) /S")" "the same version again"
    expect_installed "$default_dir" "$version"
    lap "same version again: missing and broken files repaired"
    rm -rf "$program"
    expect_rc 0 "$(run "$(setup_of current) /S")" "setup over a folder that is gone"
    expect_installed "$default_dir" "$version"
    lap "folder gone, entry left: repaired"
    # The same folder under its short name is the same folder: nothing is removed from it.
    short=$(wine cmd /c 'dir /x C:\' </dev/null 2>/dev/null | tr -d '\r' |
        awk 'NF >= 3 && $(NF-1) == "Program" && $NF == "Files" { print $(NF-2) }')
    [ -n "$short" ] || fail "Program Files has no short name"
    expect_rc 0 "$(run "$(setup_of current) /S /D=C:\\$short\\KovAPI")" "the install into the short name"
    [ "$(listing "$c/Program Files/KovAPI")" = "$files" ] || fail "the install into the folder's short name left [$(listing "$c/Program Files/KovAPI")]"
    expect_rc 0 "$(run "$(setup_of current) /S")" "the same version again"
    expect_installed "C:\\$short\\KovAPI" "$version"
    lap "the folder under its short name stays one folder"
    # The sample, changed by the user, stays.
    cmp -s "$ini" "$sample" || fail "the Windows directory's kov.ini is not the sample"
    printf '; mine\r\n' >>"$ini"
    cp "$ini" "$work/changed-kov.ini"
    expect_rc 0 "$(run "\"$default_dir\\Uninstall.exe\" /S")" "the silent uninstall"
    expect_not_installed
    cmp -s "$ini" "$work/changed-kov.ini" || fail "the uninstaller removed or changed the sample that the user changed"
    lap "uninstall keeps the sample once the user changed it"
    ;;

downgrade)
    expect_rc 0 "$(run "$(setup_of newer) /S")" "the newer version's install"
    before=$(state)
    expect_rc 3 "$(run "$(setup_of current) /S")" "the silent downgrade"
    expect_unchanged "$before" "the refused silent downgrade"
    lap "/S over a newer version: exit code 3, nothing changed"
    wizard_start "$(setup_of current)"
    expect_dialog "text=The newer version $newer_version of KovAPI is installed. Do you want to replace it with the older version $version?"
    press No
    expect_rc 1 "$(wizard_wait)" "setup answered No"
    expect_unchanged "$before" "the downgrade answered No"
    lap "the question answered No: exit code 1, nothing changed"
    wizard_start "$(setup_of current)"
    expect_dialog "text=The newer version $newer_version of KovAPI is installed."
    press Yes
    expect_dialog "text=The newer KovAPI $newer_version is installed in C:\\\\Program Files\\\\KovAPI. Setup will replace it with the older version $version once you click Install."
    press Cancel
    expect_dialog "text=Are you sure you want to quit KovAPI Setup?"
    press Yes
    expect_rc 1 "$(wizard_wait)" "setup answered Yes, then cancelled"
    expect_unchanged "$before" "the downgrade answered Yes, then cancelled"
    lap "answered Yes: the wizard says it downgrades; Cancel changes nothing"
    expect_rc 0 "$(run "$(setup_of current) /S /ALLOWDOWNGRADE")" "the silent downgrade with /ALLOWDOWNGRADE"
    expect_installed "$default_dir" "$version"
    lap "/S /ALLOWDOWNGRADE installs the older version"
    ;;

running)
    expect_rc 0 "$(run "$(setup_of older) /S")" "the install"
    before=$(state)
    # Another program has the engine loaded, without any console window.
    drive hold 'C:\Program Files\KovAPI\kovdbms.dll' 5 >"$work/hold.out" &
    holder=$!
    for i in $(seq 1 100); do
        grep -q loaded "$work/hold.out" && break
        sleep 0.1
    done
    grep -q loaded "$work/hold.out" || fail "kovdriver could not load kovdbms.dll"
    expect_rc 2 "$(run "$(setup_of current) /S")" "the silent install while kovdbms.dll is in use"
    expect_unchanged "$before" "the silent install while kovdbms.dll is in use"
    wait "$holder" || fail "kovdriver could not hold kovdbms.dll"
    lap "kovdbms.dll in use: exit code 2, nothing changed"

    # A copy of the archive's console that runs elsewhere is none of the install's business.
    mkdir -p "$c/Portable"
    cp "$work/zip"/* "$c/Portable/"
    start_console 'C:\Portable\kovapi.exe'
    expect_rc 0 "$(run "$(setup_of current) /S")" "the silent install while a copy elsewhere runs"
    expect_installed "$default_dir" "$version"
    stop_console
    lap "a console running from another folder blocks nothing"

    start_console 'C:\Program Files\KovAPI\kovapi.exe'
    before=$(state)
    expect_rc 2 "$(run "$(setup_of current) /S")" "the silent install while the console runs"
    expect_unchanged "$before" "the silent install while the console runs"
    expect_rc 2 "$(run_entry QuietUninstallString)" "the silent uninstall while the console runs"
    expect_unchanged "$before" "the silent uninstall while the console runs"
    lap "silent install and uninstall: exit code 2, nothing changed"

    wizard_start "$(setup_of current)"
    press "Next >"
    press "I Agree"
    press "Next >"
    press "Install"
    expect_dialog "C:\\\\Program Files\\\\KovAPI\\\\kovapi.exe is in use: KovAPI runs, or another program has this file open."
    press Retry
    expect_dialog "kovapi.exe is in use"
    press Cancel
    expect_rc 2 "$(wizard_wait)" "setup cancelled while the console runs"
    expect_unchanged "$before" "setup cancelled while the console runs"
    lap "interactive: Retry asks again, Cancel changes nothing"

    wizard_start "$(entry_value UninstallString)"
    expect_dialog "Kept are your settings in C:\\\\windows\\\\kov.ini"
    press Uninstall
    expect_dialog "kovapi.exe is in use"
    stop_console
    press Retry
    press Close
    expect_rc 0 "$(wizard_wait)" "the uninstall once the console was closed"
    expect_not_installed
    lap "interactive uninstall: closed, Retry, removed"
    ;;

wizard)
    expect_rc 0 "$(run "$(setup_of older) /S")" "the older version's install"
    before=$(state)
    wizard_start "$(setup_of current)"
    expect_dialog "text=KovAPI $older_version is installed in C:\\\\Program Files\\\\KovAPI. Setup will replace it with version $version in the same folder once you click Install; nothing changes before that."
    press "Next >"
    expect_dialog "text=License Agreement"
    press "I Agree"
    expect_dialog "text=Choose Components"
    press "Next >"
    expect_dialog "text=Choose Install Location"
    expect_dialog "text=C:\\\\Program Files\\\\KovAPI"
    press Cancel
    expect_dialog "text=Are you sure you want to quit KovAPI Setup?"
    press Yes
    expect_rc 1 "$(wizard_wait)" "setup cancelled on the folder page"
    expect_unchanged "$before" "setup cancelled on the folder page"
    lap "upgrade: Welcome, License, Components, Folder; Cancel changes nothing"

    wizard_start "$(setup_of current)"
    press "Next >"
    press "I Agree"
    expect_dialog "text=Choose Components"
    drive check-item 1 10 || fail "cannot tick the desktop shortcut"
    press "Next >"
    press "Install"
    expect_dialog "text=Completing KovAPI Setup"
    expect_dialog "check=Run KovAPI checked=1 enabled=1"
    expect_dialog "check=Show Readme checked=0 enabled=1"
    press Finish
    drive wait-window 20 >/dev/null || fail "Run KovAPI on the Finish page did not start the console"
    drive wait output contains 'Welcome to KOV API interface!' 10 || fail "the console started by setup shows no greeting"
    # Its working folder: a file named without a folder lands in the user's Documents.
    expect_working_folder "$docs"
    drive close >/dev/null
    expect_rc 0 "$(wizard_wait)" "setup and the console it started"
    expect_installed "$default_dir" "$version"
    link=$(drive shortcut 'C:\users\Public\Desktop\KovAPI.lnk') || fail "the desktop shortcut that was ticked is missing"
    grep -qx 'target=C:\\\\Program Files\\\\KovAPI\\\\kovapi.exe' <<<"$link" &&
        grep -qx 'folder=%USERPROFILE%\\\\Documents' <<<"$link" || fail "the desktop shortcut is [$link]"
    lap "upgrade through the wizard with a desktop shortcut; Finish starts the console"
    # The next upgrade keeps the shortcut that is there; the uninstall removes it.
    expect_rc 0 "$(run "$(setup_of current) /S")" "the silent reinstall"
    [ -e "$desktop_link" ] || fail "the silent reinstall removed the desktop shortcut"
    expect_rc 0 "$(run "\"$default_dir\\Uninstall.exe\" /S")" "the silent uninstall"
    expect_not_installed
    lap "the desktop shortcut kept by a reinstall, removed by the uninstall"
    ;;

japanese)
    export LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8
    wizard_start "$(setup_of current)"
    # kovdriver shows the texts as bytes of code page 932, escaped; read back as UTF-8.
    want='KovDBMS データベース エンジン用のコンソール KovAPI'
    for i in $(seq 1 50); do
        shown=$(drive dialogs 5 2>/dev/null | perl -pe 's/\\(\\|x([0-9A-F]{2}))/$1 eq "\\" ? "\\" : chr(hex($2))/ge' | iconv -f CP932 -t UTF-8) || shown=""
        grep -qF -- "$want" <<<"$shown" && grep -qF 'キャンセル' <<<"$shown" && break
        sleep 0.1
    done
    grep -qF -- "$want" <<<"$shown" || fail "the welcome page does not show [$want]: $shown"
    grep -qF 'キャンセル' <<<"$shown" || fail "the wizard's own buttons are not in Japanese: $shown"
    expect_fits "the welcome page"
    press '次へ(N) >'
    press '同意する(A)'
    expect_dialog "text=$(jtext '構成要素の選択')"
    expect_fits "the components page"
    press 'キャンセル'
    press 'はい(Y)'
    expect_rc 1 "$(wizard_wait)" "the Japanese wizard cancelled"
    lap "the welcome page in Japanese, the texts within their controls"

    # The longest page: the upgrade over the previous release, whose shared database is there.
    expect_rc 0 "$(run "$(winpath "$previous_setup") /S")" "the previous release's install"
    printf 'SQLite format 3\0' >"$public_docs/KovAPI/kov.db"
    wizard_start "$(setup_of current)"
    expect_dialog "KovAPI 1.0 $(jtext 'は全ユーザー共通のデータベース') C:\\\\users\\\\Public\\\\Documents\\\\KovAPI\\\\kov.db"
    expect_fits "the upgrade page"
    press 'キャンセル'
    press 'はい(Y)'
    expect_rc 1 "$(wizard_wait)" "the Japanese upgrade cancelled"
    expect_rc 0 "$(run "$(setup_of current) /S")" "the upgrade"
    wizard_start "$(entry_value UninstallString)"
    expect_dialog "text=$(jtext 'フォルダー:')"
    expect_fits "the uninstall page"
    press 'キャンセル'
    expect_rc 1 "$(wizard_wait)" "the Japanese uninstall cancelled"
    lap "the upgrade and uninstall pages in Japanese, the texts within their controls"
    ;;
previous-upgrade)
    # The previous release as it was used: installed silently, its console started as its Start menu
    # entry starts it (in KovAPI of the public Documents), a table saved there.
    expect_rc 0 "$(run "$(winpath "$previous_setup") /S")" "the previous release's install"
    old_link=$(drive shortcut 'C:\ProgramData\Microsoft\Windows\Start Menu\Programs\KovAPI\KovAPI.lnk') ||
        fail "the previous release made no Start menu entry"
    old_folder=$(sed -n 's/^folder=//p' <<<"$old_link" | sed 's/\\\\/\\/g')
    [ "$(realpath "$(unixpath "$old_folder")")" = "$(realpath "$public_docs/KovAPI")" ] || fail "the previous release's entry starts in [$old_folder]"
    console_start "$public_docs/KovAPI" 'C:\Program Files\KovAPI\kovapi.exe'
    drive wait-window 30 >/dev/null || fail "the previous release's console did not start"
    drive wait output contains 'Welcome to KOV API interface!' 10 || fail "no greeting from the previous release"
    xid=$(drive xid) || fail "no X window for the main window"
    timeout 10 xdotool windowfocus --sync "$xid" || fail "the previous console did not take the keyboard focus"
    console_run "CREATE TABLE orders(item); INSERT INTO orders VALUES ('kept across the upgrade');"
    console_run 'SAVE'
    console_exit
    shared=$public_docs/KovAPI/kov.db
    [ "$(sqlite3 -readonly "$shared" 'SELECT item FROM orders')" = 'kept across the upgrade' ] ||
        fail "the previous release did not save its table in $shared"
    shared_sum=$(md5sum <"$shared")
    lap "previous release: a table saved in the shared database"

    # The upgrade page says where the shared database is and what the first start does with it.
    before=$(state)
    wizard_start "$(setup_of current)"
    expect_dialog "text=KovAPI 1.0.0 is installed in C:\\\\Program Files\\\\KovAPI. Setup will replace it with version $version"
    expect_dialog "KovAPI 1.0 kept one database for all users, C:\\\\users\\\\Public\\\\Documents\\\\KovAPI\\\\kov.db. Each user's first start of this version copies it into their own Documents\\\\KovAPI; the shared file stays."
    press Cancel
    press Yes
    expect_rc 1 "$(wizard_wait)" "the upgrade cancelled on its welcome page"
    expect_unchanged "$before" "the upgrade cancelled on its welcome page"
    expect_rc 0 "$(run "$(setup_of current) /S")" "the upgrade"
    expect_installed "$default_dir" "$version"
    lap "upgrade: the page names the shared database"

    # While another program holds the shared database locked, the first start cannot copy it: it
    # says where it is and how to open it, and opens the user's own, empty.
    (echo 'BEGIN EXCLUSIVE;'; while [ ! -e "$work/unlock" ]; do sleep 0.1; done; echo 'COMMIT;') | sqlite3 "$shared" &
    locker=$!
    sleep 0.5
    console_start "$docs" 'C:\Program Files\KovAPI\kovapi.exe'
    drive wait output contains "The database of KovAPI 1.0, C:\\\\users\\\\Public\\\\Documents\\\\KovAPI\\\\kov.db, could not be copied to C:\\\\users\\\\" 20 ||
        fail "a start that cannot copy the shared database does not say so"
    drive wait output contains '(database is locked); it is unchanged. To work in it, run .open "C:\\users\\Public\\Documents\\KovAPI\\kov.db" or start KovAPI with its name.' 5 ||
        fail "the line does not say why and how to open the shared database"
    stop_console
    touch "$work/unlock"
    wait "$locker" || fail "sqlite3 could not hold the shared database"
    # The user's database is now a file of no bytes (nothing was saved): the next start copies over it.
    [ -f "$docs/KovAPI/kov.db" ] && [ ! -s "$docs/KovAPI/kov.db" ] || fail "the empty database opened meanwhile is not a file of no bytes"
    [ "$(md5sum <"$shared")" = "$shared_sum" ] || fail "the refused copy changed the shared database"
    lap "shared database locked: the line says where it is"

    # The next start copies it into the user's Documents and says so; the table is there.
    console_start "$docs" 'C:\Program Files\KovAPI\kovapi.exe'
    drive wait-window 30 >/dev/null || fail "the console did not start"
    drive wait output contains "The database of KovAPI 1.0, shared by the users of this computer, C:\\\\users\\\\Public\\\\Documents\\\\KovAPI\\\\kov.db, was copied to C:\\\\users\\\\" 10 ||
        fail "the first start does not say that it copied the shared database"
    drive wait output contains 'kov.db: 1 table' 5 || fail "the copy is not the database opened"
    xid=$(drive xid) || fail "no X window for the main window"
    timeout 10 xdotool windowfocus --sync "$xid" || fail "the console did not take the keyboard focus"
    console_run 'SELECT item FROM orders;'
    drive wait output contains 'kept across the upgrade' 5 || fail "the previous release's table is not reachable"
    console_exit
    [ "$(md5sum <"$shared")" = "$shared_sum" ] || fail "the shared database was changed"
    [ "$(sqlite3 -readonly "$docs/KovAPI/kov.db" 'SELECT item FROM orders')" = 'kept across the upgrade' ] ||
        fail "the user's copy does not hold the table"
    lap "first start: the shared database copied, its table there"
    # The next start opens the user's own, silently.
    console_start "$docs" 'C:\Program Files\KovAPI\kovapi.exe'
    drive wait output contains 'Welcome to KOV API interface!' 20 || fail "the console did not start again"
    ! drive wait output contains 'KovAPI 1.0' 0 >/dev/null 2>&1 || fail "the second start speaks of the shared database again"
    stop_console
    expect_rc 0 "$(run_entry QuietUninstallString)" "the uninstall"
    expect_not_installed
    [ ! -e "$ini" ] || fail "the unchanged sample kov.ini was left in the Windows directory"
    [ "$(md5sum <"$shared")" = "$shared_sum" ] || fail "the uninstall changed the shared database"
    lap "uninstall: the shared database and the user's copy stay"
    ;;

previous-clean)
    expect_rc 0 "$(run "$(winpath "$previous_setup") /S")" "the previous release's install"
    # Its sample kov.ini is not this version's.
    [ -d "$public_docs/KovAPI" ] && [ -f "$ini" ] && ! cmp -s "$ini" "$sample" ||
        fail "the previous release left no shared folder or no sample of its own"
    expect_rc 0 "$(run "$(setup_of current) /S")" "the upgrade"
    expect_installed "$default_dir" "$version"
    [ ! -e "$public_docs/KovAPI" ] || fail "the upgrade left the previous release's empty shared folder"
    cmp -s "$ini" "$sample" || fail "the upgrade kept the previous release's unchanged sample kov.ini"
    [ ! -e "$c/ProgramData/Microsoft/Windows/Start Menu/Programs/KovAPI" ] || fail "the previous release's Start menu folder is left"
    [ -z "$(entry_value StartMenu)" ] || fail "the uninstall entry keeps the previous release's StartMenu value"
    expect_rc 0 "$(run_entry QuietUninstallString)" "the uninstall"
    expect_not_installed
    [ ! -e "$ini" ] || fail "the previous release's unchanged sample kov.ini was left in the Windows directory"
    lap "previous release upgraded and uninstalled: nothing left"
    ;;

in-use)
    expect_rc 0 "$(run "$(setup_of older) /S")" "the older version's install"
    # Every file that setup writes or removes, and the uninstaller removes: held open in turn, as an
    # editor holds a document.
    held=("$default_dir\\kovapi.exe" "$default_dir\\kovdbms.dll" "$default_dir\\kov.ini"
        "$default_dir\\README-Windows.txt" "$default_dir\\LICENSE.txt" "$default_dir\\Uninstall.exe"
        'C:\ProgramData\Microsoft\Windows\Start Menu\Programs\KovAPI.lnk' 'C:\windows\kov.ini')
    [ ${#held[@]} -eq $(( $(wc -w <<<"$files") + 2 )) ] || fail "the list of held files misses one of [$files]"
    for f in "${held[@]}"; do
        before=$(state)
        wine "$console_driver" open "$f" 60 </dev/null >"$work/open.out" &
        holder=$!
        for i in $(seq 1 100); do
            grep -q opened "$work/open.out" && break
            sleep 0.05
        done
        grep -q opened "$work/open.out" || fail "kovdriver could not open $f"
        expect_rc 2 "$(run "$(setup_of current) /S")" "the upgrade while $f is open"
        expect_unchanged "$before" "the upgrade while $f is open"
        # The uninstaller runs from Uninstall.exe and keeps it open itself: whether another program
        # holds it too cannot be told from inside (README-Windows.txt says so).
        if [ "$f" != "$default_dir\\Uninstall.exe" ]; then
            expect_rc 2 "$(run_entry QuietUninstallString)" "the uninstall while $f is open"
            expect_unchanged "$before" "the uninstall while $f is open"
        fi
        kill "$holder" 2>/dev/null || true
        wait "$holder" 2>/dev/null || true
    done
    lap "each file held open: exit code 2, every file as before"
    # Interactively, the installer's own box names the file.
    wine "$console_driver" open "$default_dir\\LICENSE.txt" 60 </dev/null >"$work/open.out" &
    holder=$!
    before=$(state)
    wizard_start "$(setup_of current)"
    press "Next >"
    press "I Agree"
    press "Next >"
    press "Install"
    expect_dialog "text=C:\\\\Program Files\\\\KovAPI\\\\LICENSE.txt is in use: KovAPI runs, or another program has this file open."
    press Cancel
    expect_rc 2 "$(wizard_wait)" "setup cancelled while LICENSE.txt is open"
    expect_unchanged "$before" "setup cancelled while LICENSE.txt is open"
    kill "$holder" 2>/dev/null || true
    wait "$holder" 2>/dev/null || true
    expect_rc 0 "$(run "$(setup_of current) /S")" "the upgrade once nothing is open"
    expect_installed "$default_dir" "$version"
    lap "interactive: the box names LICENSE.txt; once closed the upgrade runs"
    ;;

quiet-uninstall)
    expect_rc 0 "$(run "$(setup_of current) /S")" "the install"
    start_console 'C:\Program Files\KovAPI\kovapi.exe'
    before=$(state)
    expect_rc 2 "$(run_entry QuietUninstallString)" "the QuietUninstallString while the console runs"
    expect_unchanged "$before" "the QuietUninstallString while the console runs"
    stop_console
    lap "QuietUninstallString while the console runs: 2, nothing changed"
    wizard_start "$(entry_value UninstallString)"
    press Cancel
    expect_rc 1 "$(wizard_wait)" "the UninstallString cancelled"
    expect_unchanged "$before" "the UninstallString cancelled"
    lap "UninstallString cancelled: 1, nothing changed"
    expect_rc 0 "$(run_entry QuietUninstallString)" "the QuietUninstallString"
    # At once, when the command has returned: the folder gone, and everything else.
    expect_not_installed
    expect_no_uninstaller_left
    lap "QuietUninstallString: 0, the folder gone, no uninstaller left"
    ;;

per-user)
    before=$(state)
    expect_rc 0 "$(run "$(setup_of current) /S /CURRENTUSER")" "the install for the user alone"
    localappdata=$(wine cmd /c 'echo %LOCALAPPDATA%' </dev/null 2>/dev/null | tr -d '\r')
    user_dir="$localappdata\\Programs\\KovAPI"
    expect_installed "$user_dir" "$version" user
    [ "$(state)" = "$before" ] || fail "the install for the user alone changed the administrator's folders or entry"
    ! reg_exists "$uninstall_key" || fail "the install for the user alone wrote an entry under HKLM"
    [ ! -e "$ini" ] || fail "the install for the user alone wrote the Windows directory"
    lap "/CURRENTUSER: the user's folder, entry and Start menu alone"
    console_start "$docs" "$user_dir\\kovapi.exe"
    console_session
    console_exit
    console_expect_db "$docs/KovAPI/kov.db"
    expect_rc 0 "$(run_entry QuietUninstallString "$user_uninstall_key")" "the uninstall for the user alone"
    for i in $(seq 1 100); do
        [ -e "$(unixpath "$user_dir")" ] || break
        sleep 0.1
    done
    [ ! -e "$(unixpath "$user_dir")" ] || fail "the user's program folder is left with [$(listing "$(unixpath "$user_dir")")]"
    ! reg_exists "$user_uninstall_key" || fail "the user's uninstall entry is left"
    [ ! -e "$(unixpath "$user_menu")/KovAPI.lnk" ] || fail "the user's Start menu entry is left"
    expect_no_uninstaller_left
    lap "its uninstall"
    ;;

msi)
    msi_key() {
        printf 'HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{%s}' \
            "$(python3 -c "import uuid, sys; print(str(uuid.uuid5(uuid.UUID('e3270ddd-cd7b-43d1-917c-834e351ef156'), 'KovAPI ' + sys.argv[1])).upper())" "$1")"
    }
    msiexec_rc() {
        local rc=0
        drive launch 120 "msiexec $1 /l*v $(winpath "$work/msiexec.log")" || rc=$?
        echo "$rc"
    }
    # Windows' per-machine Start menu; Wine's msi resolves ProgramMenuFolder to the user's.
    msi_menu_link() {
        local f
        for f in "$c/ProgramData/Microsoft/Windows/Start Menu/Programs/KovAPI.lnk" "$(unixpath "$user_menu")/KovAPI.lnk"; do
            [ -e "$f" ] && { echo "$f"; return 0; }
        done
        return 1
    }
    expect_msi_installed() {
        local want_version=$1 key program f link
        key=$(msi_key "$want_version")
        program="$c/Program Files/KovAPI"
        [ "$(listing "$program")" = "LICENSE.txt README-Windows.txt kov.ini kovapi.exe kovdbms.dll" ] ||
            fail "the MSI's folder holds [$(listing "$program")]"
        for f in $(listing "$work/zip"); do
            cmp -s "$work/zip/$f" "$program/$f" || fail "the MSI's $f differs from the archive's"
        done
        [ "$(entry_value DisplayVersion "$key")" = "$want_version" ] || fail "the MSI's entry $key shows [$(entry_value DisplayVersion "$key")]"
        [ "$(entry_value DisplayName "$key")" = KovAPI ] || fail "the MSI's entry is not named KovAPI"
        [ "$(entry_value InstallLocation "$key")" = "$default_dir\\" ] || fail "the MSI's entry has InstallLocation [$(entry_value InstallLocation "$key")]"
        [ -z "$(entry_value NoRepair "$key")" ] || fail "the MSI's entry offers no Repair"
        link=$(msi_menu_link) || fail "the MSI made no Start menu entry"
        link=$(drive shortcut "$(winpath "$link")") || fail "cannot read the MSI's Start menu entry"
        # Its working folder is the property KOVDOCUMENTS, which Windows writes into the entry; Wine's
        # msi takes a working folder from the Directory table alone and leaves it empty.
        grep -qx 'target=C:\\\\Program Files\\\\KovAPI\\\\kovapi.exe' <<<"$link" &&
            grep -qE '^folder=(%USERPROFILE%\\\\Documents)?$' <<<"$link" || fail "the MSI's Start menu entry is [$link]"
        cmp -s "$ini" "$sample" || fail "the MSI did not put the sample kov.ini into the Windows directory"
    }
    # The ProductCode is the version's; the UpgradeCode KovAPI's.
    [ "$(msiinfo export "$msi" Property | tr -d '\r' | awk -F'\t' '$1 == "ProductCode" { print $2 }')" = "$(msi_key "$version" | sed 's/.*\\//')" ] ||
        fail "the MSI's ProductCode is not the one of version $version"
    [ "$(msiinfo export "$older_msi" Property | tr -d '\r' | awk -F'\t' '$1 == "UpgradeCode" { print $2 }')" = \
        "$(msiinfo export "$msi" Property | tr -d '\r' | awk -F'\t' '$1 == "UpgradeCode" { print $2 }')" ] ||
        fail "the MSIs of two versions have different UpgradeCodes"
    expect_rc 0 "$(msiexec_rc "/i $(winpath "$older_msi") /qn")" "msiexec /i of the older MSI"
    expect_msi_installed "$older_version"
    lap "the older MSI installed"
    expect_rc 0 "$(msiexec_rc "/i $(winpath "$msi") /qn")" "msiexec /i of this MSI over the older one"
    expect_msi_installed "$version"
    ! reg_exists "$(msi_key "$older_version")" || fail "the major upgrade left the older version's entry"
    lap "major upgrade over the older MSI"
    rm "$c/Program Files/KovAPI/kovdbms.dll"
    # The repair of /famus, by the properties that it stands for: Wine 8's msiexec /f ends with 69
    # for a package and 1 for a ProductCode without repairing.
    expect_rc 0 "$(msiexec_rc "/i $(winpath "$msi") REINSTALL=ALL REINSTALLMODE=amus /qn")" "the repair (REINSTALL=ALL)"
    expect_msi_installed "$version"
    lap "repair: the deleted DLL is back"
    before=$(state)
    # Refused by the launch condition of the newer version found: Windows ends with 1603 (the install
    # failed), Wine 8's msiexec with 67.
    rc=$(msiexec_rc "/i $(winpath "$older_msi") /qn")
    [ "$rc" = 1603 ] || [ "$rc" = 67 ] || fail "msiexec /i of the older MSI over this one ended with exit code $rc"
    expect_unchanged "$before" "the refused downgrade"
    grep -aq "WIX_DOWNGRADE_DETECTED = {" "$work/msiexec.log" || fail "the refused downgrade did not find the newer version"
    lap "the older MSI refused, nothing changed"
    printf '; mine\r\n' >>"$ini"
    cp "$ini" "$work/changed-kov.ini"
    expect_rc 0 "$(msiexec_rc "/x $(winpath "$msi") /qn")" "msiexec /x"
    [ ! -e "$c/Program Files/KovAPI" ] || fail "the MSI's uninstall left [$(listing "$c/Program Files/KovAPI")]"
    ! reg_exists "$(msi_key "$version")" || fail "the MSI's entry is left"
    ! msi_menu_link >/dev/null || fail "the MSI's Start menu entry is left"
    cmp -s "$ini" "$work/changed-kov.ini" || fail "the MSI's uninstall changed or removed kov.ini of the Windows directory"
    lap "msiexec /x: removed; kov.ini of the Windows directory stays"
    # Another folder by the property INSTALLDIR, where the major upgrade stays; the user's kov.ini is
    # left as it is.
    expect_rc 0 "$(msiexec_rc "/i $(winpath "$older_msi") INSTALLDIR=C:\\Other\\KovAPI /qn")" "msiexec /i with INSTALLDIR"
    [ -f "$c/Other/KovAPI/kovapi.exe" ] || fail "INSTALLDIR=C:\\Other\\KovAPI was not taken"
    expect_rc 0 "$(msiexec_rc "/i $(winpath "$msi") /qn")" "the major upgrade without INSTALLDIR"
    [ ! -e "$c/Program Files/KovAPI" ] || fail "the major upgrade left the folder of the install"
    [ "$(listing "$c/Other/KovAPI")" = "LICENSE.txt README-Windows.txt kov.ini kovapi.exe kovdbms.dll" ] ||
        fail "INSTALLDIR=C:\\Other\\KovAPI holds [$(listing "$c/Other/KovAPI")]"
    [ "$(entry_value InstallLocation "$(msi_key "$version")")" = 'C:\Other\KovAPI\' ] || fail "the entry does not name C:\\Other\\KovAPI"
    cmp -s "$ini" "$work/changed-kov.ini" || fail "the MSI's install overwrote the user's kov.ini"
    expect_rc 0 "$(msiexec_rc "/x $(winpath "$msi") /qn")" "msiexec /x"
    [ ! -e "$c/Other/KovAPI" ] || fail "the uninstall left C:\\Other\\KovAPI with [$(listing "$c/Other/KovAPI")]"
    lap "INSTALLDIR chooses the folder, the upgrade stays there; the user's kov.ini stays"
    ;;

*)
    fail "no scenario $scenario"
    ;;
esac
