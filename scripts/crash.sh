#!/usr/bin/env bash
# Kills the SQLite engine during SAVE for longer than the test run does (tests/sqlite/crash.sh):
# SECONDS under Wine (default 600), then as long with the engine's core on the host, WORKERS
# processes at once (default 4), and prints both tallies. The files of a failed kill stay in
# build/crash.
#   bash scripts/crash.sh [SECONDS [WORKERS]]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
workers=${2:-4}
bash scripts/setup.sh
bash scripts/build.sh native windows >/dev/null
source scripts/wine-env.sh
kov_display
trap kov_wine_down EXIT
kov_wine_up
root=$PWD
mkdir -p build/crash
for tree in win native; do
    (
        # shellcheck disable=SC1090
        source "$root/build/$tree/tests/sqlite/driver-env.sh"
        cd build/crash
        bash "$root/tests/sqlite/crash.sh" "$seconds" "$workers"
    )
done
