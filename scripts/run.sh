#!/usr/bin/env bash
# Builds the console and starts it with the SQLite engine, in a folder of its own under build/run
# (the database file kov.db is kept there). With a display (DISPLAY set and reachable) the console
# opens on it; without one, scripts/demo-session.sh shows it working on a virtual display instead.
# Arguments go to the console as its command line (the SQLite engine takes a database file name).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh windows

if [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1; then
    echo "run: no display${DISPLAY:+ at $DISPLAY}; showing a session on a virtual display" >&2
    exec bash scripts/demo-session.sh
fi

run=build/run
mkdir -p "$run"
cp build/win/bin/kovapi.exe "$run/"
cp build/win/sqlite/kovdbms.dll "$run/"
source scripts/wine-env.sh
kov_prefix
cd "$run"
exec wine kovapi.exe "$@"
