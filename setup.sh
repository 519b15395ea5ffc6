#!/bin/sh
# Builds Pelkora on a Debian machine, installing the packages it needs when
# they are missing.
#   ./setup.sh        builds build/pelkora: only the build's own packages
#   ./setup.sh test   also the tests, with what they need, and runs them
# PELKORA_BUILD_DIR names another build directory (build by default);
# PELKORA_CMAKE_ARGS adds arguments to the configuration.
set -eu
cd "$(dirname "$0")"
build=${PELKORA_BUILD_DIR:-build}

# What building the program needs, and what the tests add to it.
build_packages="g++ cmake ninja-build pkg-config libncurses-dev libofx-dev libcsv-dev"
test_packages="libgtest-dev tmux"

case "${1:-}" in
  "") packages=$build_packages testing=OFF ;;
  test) packages="$build_packages $test_packages" testing=ON ;;
  *) echo "usage: ./setup.sh [test]" >&2; exit 2 ;;
esac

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
if [ ! -f "$build/CMakeCache.txt" ] && command -v ninja >/dev/null 2>&1; then
  generator="-G Ninja"
fi
# A plain build leaves the tests out, so GoogleTest is not needed; a build
# directory that already has them keeps them.
testing_arg=-DBUILD_TESTING=$testing
if [ "$testing" = OFF ] && [ -f "$build/CMakeCache.txt" ]; then
  testing_arg=""
fi
# shellcheck disable=SC2086
cmake -S . -B "$build" $generator $testing_arg ${PELKORA_CMAKE_ARGS:-} >/dev/null
cmake --build "$build"

if [ "$testing" = ON ]; then
  ctest --test-dir "$build" --output-on-failure -LE fuzz
fi
