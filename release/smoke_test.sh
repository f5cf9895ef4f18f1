#!/usr/bin/env bash
# The release archive as a user meets it: unpacked into a fresh folder, the sample kov.ini copied
# into the Windows directory of a fresh Wine prefix, kovapi.exe started from there with the engine
# that ships, the session's commands typed through the X server, and File > Exit taken with the
# keyboard.
#   smoke_test.sh ARCHIVE DRIVER_EXE
# Uses $DISPLAY when it is set, else a virtual display of its own.
set -euo pipefail
zip=$1 driver=$2
# shellcheck source=release/console.sh
source "$(dirname "${BASH_SOURCE[0]}")/console.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/kovapi-smoke.XXXXXX")
app=$work/KovAPI
console_up "$work" "$driver"
lap "fresh Wine prefix"

mkdir -p "$app"
unzip -q "$zip" -d "$app"
# As README-Windows.txt tells the user: the settings take effect from the Windows directory.
cp "$app/kov.ini" "$WINEPREFIX/drive_c/windows/kov.ini"

# No command-line tail: the SQLite engine opens kov.db in the folder KovAPI of the user's Documents,
# whatever the working directory.
console_start "$app" kovapi.exe
console_session
console_exit
console_expect_db "$(console_documents)/KovAPI/kov.db"
[ ! -e "$app/kov.db" ] || fail "a kov.db was made in the working directory"
lap "kov.db saved in Documents\\KovAPI"
