#!/bin/sh
# Builds Pelkora on a Debian machine, installing the packages it needs when
# they are missing.
#   ./setup.sh        builds build/pelkora: only the build's own packages
#   ./setup.sh test   also the tests, with what they need, and runs them,
#                     side by side on every processor
#   ./setup.sh packages NAME...
#                     only installs those of the Debian packages named that
#                     are missing (.ci/run installs its tools so)
# PELKORA_BUILD_DIR names another build directory (build by default);
# PELKORA_CMAKE_ARGS adds arguments to the configuration, which is the
# preset dev of CMakePresets.json.
set -eu
cd "$(dirname "$0")"
build=${PELKORA_BUILD_DIR:-build}

# What building the program needs, and what the tests add to it.
build_packages="g++ cmake ninja-build pkg-config libncurses-dev libofx-dev libcsv-dev"
test_packages="libgtest-dev tmux"

# Installs those of the packages named that are not installed yet.
install_missing() {
  missing=""
  for p in "$@"; do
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
}

case "${1:-}" in
  "") testing=OFF ;;
  test) testing=ON ;;
  packages) shift; install_missing "$@"; exit 0 ;;
  *) echo "usage: ./setup.sh [test]" >&2; exit 2 ;;
esac

if [ "$testing" = ON ]; then
  # shellcheck disable=SC2086
  install_missing $build_packages $test_packages
else
  # shellcheck disable=SC2086
  install_missing $build_packages
fi

# A plain build leaves the tests out, so GoogleTest is not needed; a build
# directory that already has them keeps them.
testing_arg=-DBUILD_TESTING=$testing
if [ "$testing" = OFF ] && [ -f "$build/CMakeCache.txt" ]; then
  testing_arg=""
fi
# shellcheck disable=SC2086
cmake --preset dev -B "$build" $testing_arg ${PELKORA_CMAKE_ARGS:-} >/dev/null
cmake --build "$build"

if [ "$testing" = ON ]; then
  # Each test is a process of its own, and each run of the program in tmux
  # has its own server and scratch directory.
  ctest --preset dev --test-dir "$build" --parallel "$(nproc)"
fi
