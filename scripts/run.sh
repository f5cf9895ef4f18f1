#!/usr/bin/env bash
# Builds the console and starts it with the SQLite engine, in a folder of its own under build/run
# (the database file kov.db is kept there unless the arguments name another). With a display (DISPLAY set and reachable) the console
# opens on it as an ordinary window of the desktop, from a Wine prefix of its own
# (build/run/wineprefix: the tests' prefix leaves windows unmanaged); without one,
# scripts/demo-session.sh shows it working on a virtual display instead. Arguments go to the
# console as its command line (the SQLite engine takes a database file name).
#   KOV_RUN_DIR   another folder in place of build/run
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh windows

if [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1; then
    echo "run: no display${DISPLAY:+ at $DISPLAY}; showing a session on a virtual display" >&2
    exec bash scripts/demo-session.sh
fi

run=${KOV_RUN_DIR:-build/run}
mkdir -p "$run"
run=$(cd "$run" && pwd)
cp build/win/bin/kovapi.exe "$run/"
cp build/win/engine/kovdbms.dll "$run/"
export KOV_WINEPREFIX=$run/wineprefix
source scripts/wine-env.sh
kov_prefix desktop
cd "$run"
# Without a name the engine would open kov.db in the Documents of the run's own prefix.
[ $# -gt 0 ] || set -- kov.db
exec wine kovapi.exe "$@"
