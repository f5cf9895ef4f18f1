#!/usr/bin/env bash
# Runs a Windows program of the build under the project's Wine prefix (CTest's emulator). The prefix
# is made first when it is missing, also for a ctest run by hand, and once however many tests start
# at once; a prefix whose user folders are links out of it (into the host's home) is refused.
source "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"
kov_test_prefix || exit 1
exec wine "$@"
