#!/usr/bin/env bash
# Fails when a source differs from what .clang-format makes of it; `./canteen
# format` applies the style.
set -u
cd "$1" || exit 2
tool=$(command -v clang-format-14 || command -v clang-format) || { echo "clang-format is not installed"; exit 1; }
if ! git ls-files '*.cpp' '*.h' '*.c' | xargs "$tool" --dry-run --Werror 2>/tmp/sources_formatted.$$; then
  grep -m 20 "error:" /tmp/sources_formatted.$$
  rm -f /tmp/sources_formatted.$$
  echo "sources not in the style of .clang-format: run ./canteen format"
  exit 1
fi
rm -f /tmp/sources_formatted.$$
echo "every source is in the style of .clang-format"
