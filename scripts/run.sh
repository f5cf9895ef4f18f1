#!/usr/bin/env bash
# Builds the console and starts it with the demo engine, in a folder of its own under build/run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh windows
run=build/run
mkdir -p "$run"
cp build/win/bin/kovapi.exe "$run/"
if [ -f build/win/demo/kovdbms.dll ]; then
    cp build/win/demo/kovdbms.dll "$run/"
else
    echo "run: the demo engine is not built yet; starting with the scripted test engine" >&2
    cp build/win/bin/kovdbms.dll "$run/"
fi
source scripts/wine-env.sh
kov_display
kov_prefix
cd "$run"
exec wine kovapi.exe "$@"
