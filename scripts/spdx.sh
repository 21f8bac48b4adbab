#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Puts the licence tag on the first line of every source and script file of
# the checkout that lacks it (after the "#!" line of a script). Running it
# again changes nothing.
#
#   scripts/spdx.sh           add the missing tags
#   scripts/spdx.sh --check   only list the files without one; fails if any
set -euo pipefail
cd "$(dirname "$0")/.."
readonly tag="SPDX-License-Identifier: GPL-3.0-or-later"

check=0
case "${1:-}" in
  "") ;;
  --check) check=1 ;;
  *) echo "usage: $0 [--check]" >&2; exit 2 ;;
esac

# The comment that carries the tag in a file, or nothing for files that are
# not sources.
comment_for() {
  case "$1" in
    *.cpp | *.cc | *.h | *.hpp) echo "//" ;;
    *.sh | *.cmake | */CMakeLists.txt | CMakeLists.txt | Makefile | */Makefile) echo "#" ;;
    *)
      # Other scripts are known by their "#!" line.
      if [ "$(head -c 2 "$1")" = "#!" ]; then echo "#"; fi
      ;;
  esac
}

# Whether the tag is where it belongs: line 1, or line 2 after a "#!" line.
has_tag() {
  head -n 2 "$1" | grep -qF "$tag"
}

missing=0
# Tracked files and new ones not yet added (but not ignored ones).
while IFS= read -r -d '' file; do
  [ -f "$file" ] && [ ! -L "$file" ] || continue
  comment="$(comment_for "$file")"
  [ -n "$comment" ] || continue
  has_tag "$file" && continue
  missing=$((missing + 1))
  if [ "$check" = 1 ]; then
    echo "no licence tag: $file"
    continue
  fi
  line="$comment $tag"
  tmp="$(mktemp "$file.XXXXXX")"
  if [ "$(head -c 2 "$file")" = "#!" ]; then
    { printf '%s\n' "$(head -n 1 "$file")"; echo "$line"; tail -n +2 "$file"; } >"$tmp"
  else
    { echo "$line"; cat "$file"; } >"$tmp"
  fi
  chmod --reference="$file" "$tmp"
  mv "$tmp" "$file"
  echo "tagged: $file"
done < <(git ls-files -z --cached --others --exclude-standard | sort -zu)

if [ "$check" = 1 ] && [ "$missing" -gt 0 ]; then
  echo "$missing file(s) lack the licence tag: run scripts/spdx.sh" >&2
  exit 1
fi
exit 0
