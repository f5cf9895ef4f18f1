#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test tier in one CTest run:
#   native   pure functions, the SQLite engine's core, static checks
#   fuzz     each fuzz target for a few seconds (clang, AddressSanitizer, UBSan)
#   win      in-process tests and end-to-end tests under Wine on a virtual display
#   release  the release exe's import table and the unpacked archive's smoke test
# Extra arguments go to ctest (for example -R inproc).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
trees=(native windows)
[ -f fuzz/CMakeLists.txt ] && trees+=(fuzz)
[ -f release/CMakeLists.txt ] && trees+=(release)
bash scripts/build.sh "${trees[@]}"

# One CTest run over every build tree.
{
    printf 'subdirs('
    for t in "${trees[@]}"; do printf '"%s" ' "$([ "$t" = windows ] && echo win || echo "$t")"; done
    printf ')\n'
} > build/CTestTestfile.cmake

source scripts/wine-env.sh
kov_display own
trap kov_wine_down EXIT
kov_wine_up
ctest --test-dir build --output-on-failure --timeout 900 -j "$(nproc)" "$@"
