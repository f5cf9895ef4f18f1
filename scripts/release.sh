#!/usr/bin/env bash
# Builds the Windows release archive with CPack: kovapi.exe, the SQLite engine kovdbms.dll, a sample
# kov.ini, README-Windows.txt and LICENSE.txt in build/release/kovapi-<version>-win32.zip, then
# checks what the archive holds. An argument names another build folder for the release tree.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
dir=${1:-build/release}
[ -f "$dir/CMakeCache.txt" ] || cmake --preset release -B "$dir" >/dev/null
# The archive is part of the release tree's build (target kovapi_release_zip).
cmake --build "$dir" --parallel
name=$(sed -n 's/^set(CPACK_PACKAGE_FILE_NAME "\(.*\)")$/\1/p' "$dir/CPackConfig.cmake")
zip=$dir/$name.zip
if ! check=$(ctest --test-dir "$dir" -R '^release\.package$' --output-on-failure 2>&1); then
    echo "$check" >&2
    echo "release: the archive $zip fails its checks" >&2
    exit 1
fi
echo "release: $zip ($(stat -c %s "$zip") bytes)"
unzip -l "$zip"
