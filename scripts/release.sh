#!/usr/bin/env bash
# Builds the Windows release with CPack from one release build: the archive
# build/release/kovapi-<version>-win32.zip (kovapi.exe, the SQLite engine kovdbms.dll, a sample kov.ini,
# README-Windows.txt and LICENSE.txt) and the installer kovapi-<version>-win32-setup.exe beside it
# (NSIS), and the MSI kovapi-<version>-win32.msi (wixl) for deployment tools, then checks what the
# archive holds and that the version rises over the previous release's. An argument names another
# build folder for the release tree.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
dir=${1:-build/release}
[ -f "$dir/CMakeCache.txt" ] || cmake --preset release -B "$dir" >/dev/null
# The archive and the installer are part of the release tree's build (target kovapi_release_zip).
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
setup=$dir/$name-setup.exe
[ -f "$setup" ] || { echo "release: no installer $setup" >&2; exit 1; }
echo "release: $setup ($(stat -c %s "$setup") bytes)"
msi=$dir/$name.msi
[ -f "$msi" ] || { echo "release: no MSI $msi" >&2; exit 1; }
echo "release: $msi ($(stat -c %s "$msi") bytes)"
