#!/usr/bin/env bash
# The resources as the built kovapi.exe holds them, read back from the file by the platform's
# resource functions: the menu, the accelerator, the icon, all in English (United States).
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"

e2e_setup
dump=$(drv resources "$(e2e_winpath "$E2E_APP/kovapi.exe")") || e2e_fail "cannot read the resources"
e2e_expect_eq "resources" "$dump" 'resource ICON 1 lang=1033
resource MENU 101 lang=1033
resource ACCELERATOR 102 lang=1033
resource GROUP_ICON 103 lang=1033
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
