#!/usr/bin/env bash
# Configures and builds the given presets (default: native and windows).
set -euo pipefail
cd "$(dirname "$0")/.."
presets=("$@")
[ ${#presets[@]} -eq 0 ] && presets=(native windows)
for p in "${presets[@]}"; do
    dir=build/$([ "$p" = windows ] && echo win || echo "$p")
    [ -f "$dir/CMakeCache.txt" ] || cmake --preset "$p" >/dev/null
    cmake --build "$dir" --parallel
done
