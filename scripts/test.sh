#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test tier in one CTest run:
# native (pure functions, fuzz targets for a few seconds each, static checks),
# in-process under Wine, and end-to-end through the real program on a virtual display.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh native windows

# One CTest run over both build trees.
cat > build/CTestTestfile.cmake <<'CTEST'
subdirs("native" "win")
CTEST

source scripts/wine-env.sh
kov_display own
trap kov_wine_down EXIT
kov_wine_up
ctest --test-dir build --output-on-failure --timeout 600 -j "$(nproc)" "$@"
