#!/usr/bin/env bash
# Fails when a source or header of the code is named by no CMakeLists.txt:
# every target lists its files, so a file left out is a file nobody builds
# or a header its target does not show.
set -u
root="$1"
cd "$root" || exit 2
missing=""
for f in $(git ls-files -- 'platform/*' 'domain/*' 'common/*' 'termconsole/*' 'txnledger/*' 'tillledger/*' 'host/*' \
             'schema/*' 'sim/*' 'tools/*' | grep -E '\.(cpp|h|c)$'); do
  dir=$(dirname "$f")
  name=$(basename "$f")
  found=""
  # The CMakeLists.txt of the file's folder or of a folder above it names it
  # by its path from there.
  d="$dir"
  while [ "$d" != "." ]; do
    rel="${f#"$d"/}"
    if [ -f "$d/CMakeLists.txt" ] && grep -qE "(^|[[:space:]/(])$(printf '%s' "$rel" | sed 's/[.[\*^$]/\\&/g')([[:space:])]|$)" "$d/CMakeLists.txt"; then
      found=1
      break
    fi
    d=$(dirname "$d")
  done
  [ -n "$found" ] || missing="$missing
$f"
done
if [ -n "$missing" ]; then
  echo "sources no CMakeLists.txt lists:$missing"
  exit 1
fi
echo "every source is listed by its target"
