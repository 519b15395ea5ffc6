#!/bin/sh
# Tries the README's install as a new user would: its `cmake --install
# --strip` into a scratch prefix, then its own lines that take the install
# away again, run as written there. Fails where an installed program still
# carries its debugging information, or where those lines leave a file
# behind (an install rule added outside the places the README names).
#   tools/check_install.sh [BUILD_DIR]     build by default
# The install writes BUILD_DIR/install_manifest.txt as any install does; the
# README does not send anyone to it.
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --strip --prefix "$prefix" >/dev/null

for program in bin/pelkora libexec/pelkora/pelkora-ofx libexec/pelkora/pelkora_keys; do
  if [ ! -x "$prefix/$program" ]; then
    echo "the install lacks $program" >&2
    exit 1
  fi
  if readelf -S "$prefix/$program" | grep -q '\.debug_'; then
    echo "$program is installed with its debugging information" >&2
    exit 1
  fi
done

# The README's lines after "To take it away again", up to the next heading,
# with the prefix they set changed to the scratch one.
removal=$(sed -n '/^To take it away again/,/^#/s/^    //p' README.md |
  sed "s|^prefix=.*|prefix='$prefix'|")
if ! printf '%s\n' "$removal" | grep -q "^prefix='$prefix'$"; then
  echo "README.md: no lines that take the install away, setting a prefix" >&2
  exit 1
fi
sh -eu -c "$removal"
left=$(find "$prefix" ! -type d)
if [ -n "$left" ]; then
  echo "the README's lines to take the install away leave:" >&2
  echo "$left" >&2
  exit 1
fi
echo "installed stripped and taken away again by the README's lines"
