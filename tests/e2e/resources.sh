#!/usr/bin/env bash
# The resources as the built kovapi.exe holds them, read back from the file by the platform's
# resource functions: the menu, the accelerator, the icon and the version information, all in
# English (United States); the version as the file's properties show it.
#   resources.sh VERSION   the project's version (major.minor.patch)
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"

version=$1
e2e_setup
dump=$(drv resources "$(e2e_winpath "$E2E_APP/kovapi.exe")") || e2e_fail "cannot read the resources"
e2e_expect_eq "resources" "$dump" 'resource ICON 1 lang=1033
resource MENU 101 lang=1033
resource ACCELERATOR 102 lang=1033
resource GROUP_ICON 103 lang=1033
resource VERSION 1 lang=1033
resource MANIFEST 1 lang=1033
menu version=0 header=0
popup "&File" flags=0x90
  item "&Run\x09Ctrl+R" id=40001 flags=0x00
  separator
  item "E&xit" id=40002 flags=0x80
accel flags=0x8B key=0x52 id=40001
icongroup type=1 count=1
icon width=32 height=32 colors=16 planes=1 bpp=4 bytes=744 id=1
image 1 bytes=744 header=40 width=32 height=64 planes=1 bpp=4 compression=0 sizeimage=640
image 1 palette 000000 800000 008000 808000 000080 800080 008080 C0C0C0 808080 FF0000 00FF00 FFFF00 0000FF FF00FF 00FFFF FFFFFF'

info=$(drv version "$(e2e_winpath "$E2E_APP/kovapi.exe")") || e2e_fail "cannot read the version information"
e2e_expect_eq "version information" "$info" "file=$version.0 product=$version.0 type=app os=0x40004 flags=0x00
translation=040904B0
ProductName=KovAPI
FileDescription=KovAPI console for the KovDBMS database engine
FileVersion=$version
ProductVersion=$version
CompanyName=the KovAPI developers
LegalCopyright=$(grep -m1 '^Copyright ' "$E2E_LIB_DIR/../../LICENSE")
OriginalFilename=kovapi.exe
InternalName=kovapi"
