#!/usr/bin/env bash
# Installs every Debian package that building, running and testing KovAPI needs, makes SQLite's
# amalgamation from Debian's source package (scripts/sqlite-source.sh) and the Japanese locale that
# the code page 932 tests run Wine in. Idempotent: when everything is present it returns at once
# without touching apt.
set -euo pipefail

packages=(
  g++-mingw-w64-i686 binutils-mingw-w64-i686 mingw-w64-i686-dev
  wine wine32:i386 fonts-wine fonts-ipafont-gothic
  xvfb xauth xdotool x11-utils imagemagick
  cmake ninja-build make g++ googletest
  clang libclang-rt-14-dev cppcheck clang-format
  zip unzip nsis msitools wixl openbox wmctrl
  tcl dpkg-dev sqlite3 locales libxml2-utils perl time
  postgresql odbc-postgresql:i386 libodbc2:i386 libsqliteodbc:i386
  mariadb-server mariadb-client odbc-mariadb:i386
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
if [ ${#missing[@]} -ne 0 ]; then
  echo "setup: installing ${missing[*]}" >&2
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $sudo dpkg --add-architecture i386
  fi
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Wine takes code page 932 from this locale.
if ! locale -a 2>/dev/null | grep -qix 'ja_JP\.utf-\?8'; then
  echo "setup: generating the locale ja_JP.UTF-8" >&2
  $sudo localedef -i ja_JP -f UTF-8 ja_JP.UTF-8
fi

bash "$(dirname "$0")/sqlite-source.sh"
