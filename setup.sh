#!/bin/sh
# Builds Pelkora on a Debian machine, installing the packages it needs when
# they are missing.   ./setup.sh        builds build/pelkora
#                     ./setup.sh test   builds and runs all tests
set -eu
cd "$(dirname "$0")"

packages="g++ cmake ninja-build libncurses-dev"
if [ "${1:-}" = test ]; then
  packages="$packages libgtest-dev tmux"
fi
missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  sudo=""
  [ "$(id -u)" = 0 ] || sudo=sudo
  echo "Installing:$missing"
  $sudo apt-get update -qq
  # shellcheck disable=SC2086
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq $missing
fi

generator=""
if [ ! -f build/CMakeCache.txt ] && command -v ninja >/dev/null 2>&1; then
  generator="-G Ninja"
fi
# shellcheck disable=SC2086
cmake -S . -B build $generator >/dev/null
cmake --build build

if [ "${1:-}" = test ]; then
  ctest --test-dir build --output-on-failure -LE fuzz
fi
