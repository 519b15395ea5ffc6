#!/bin/sh
# Names the C++ files that clang-format would lay out otherwise than they
# are, by the repository's .clang-format and with the clang-format Debian
# ships (14 in Debian 12; another version breaks some lines differently).
# Exit status 1 when it names one.
#   tools/check_format.sh          every .cpp and .h under version control
#   tools/check_format.sh FILE...  those files
# CLANG_FORMAT names another clang-format program.
set -eu
cd "$(dirname "$0")/.."

format=${CLANG_FORMAT:-}
if [ -z "$format" ]; then
  format=clang-format
  command -v clang-format-14 >/dev/null 2>&1 && format=clang-format-14
fi
if ! command -v "$format" >/dev/null 2>&1; then
  echo "$format not found (apt-get install clang-format)" >&2
  exit 2
fi
version=$("$format" --version | sed -n 's/.*version \([0-9][0-9]*\)\..*/\1/p')
if [ "$version" != 14 ]; then
  echo "note: $format is version $version; the layout is checked with 14" >&2
fi

list=$(mktemp)
trap 'rm -f "$list"' EXIT
if [ $# -gt 0 ]; then
  printf '%s\n' "$@" >"$list"
else
  git ls-files '*.cpp' '*.h' >"$list"
fi
count=0
while IFS= read -r file; do
  if ! "$format" --dry-run --Werror "$file" >/dev/null 2>&1; then
    echo "$file"
    count=$((count + 1))
  fi
done <"$list"
if [ "$count" -gt 0 ]; then
  echo "$count files not laid out by .clang-format; $format -i FILE lays one out" >&2
  exit 1
fi
echo "every file laid out by .clang-format ($format $version)"
