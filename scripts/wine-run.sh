#!/usr/bin/env bash
# Runs a Windows program of the build under the project's Wine prefix (used by CTest).
source "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"
exec wine "$@"
