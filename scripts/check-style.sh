#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The licence tag in every source, the layering, clang-format and clang-tidy
# over the sources; all must report nothing.
# Usage: scripts/check-style.sh <build dir with compile_commands.json>
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
echo "licence tags"
scripts/spdx.sh --check

# Layers: no include runs upward (scripts/layers.txt says what each layer may
# include), and each layer's library links every layer it includes and none
# it may not include.
declare -A allowed=()
while read -r layer uses; do
  allowed[$layer]="$layer $uses"
done < <(grep -v '^#' scripts/layers.txt | grep -v '^[[:space:]]*$')
bad=0
declare -A included=()
while IFS= read -r file; do
  case "$file" in
    src/main.cpp) layer=main.cpp ;;
    src/*/*) layer="${file#src/}" layer="${layer%%/*}" ;;
    *) continue ;;
  esac
  if [ -z "${allowed[$layer]+set}" ]; then
    echo "$file: layer '$layer' is not in scripts/layers.txt"
    bad=1
    continue
  fi
  while IFS= read -r header; do
    case "$header" in
      '<Q'* | '<q'*) used=Qt ;;
      '"'*/*) used="${header#\"}" used="${used%%/*}" ;;
      *) continue ;;
    esac
    if [[ " ${allowed[$layer]} " != *" $used "* ]]; then
      echo "$file: includes $header, but $layer may not include $used"
      bad=1
    elif [ "$used" != "$layer" ] && [ "$used" != Qt ]; then
      included[$layer]+=" $used"
    fi
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*\([<"][^>"]*[>"]\).*/\1/p' "$file")
done < <(git ls-files 'src/*.cpp' 'src/*.h')
while read -r layer links; do
  for used in ${included[$layer]:-}; do
    if [[ " $links " != *" kestrin_$used "* ]]; then
      echo "CMakeLists.txt: kestrin_$layer includes $used but does not link kestrin_$used"
      bad=1
    fi
  done
  for link in $links; do
    used="${link#kestrin_}"
    if [ "$used" != "$link" ] && [[ " ${allowed[$layer]} " != *" $used "* ]]; then
      echo "CMakeLists.txt: kestrin_$layer links $link, a layer it may not use"
      bad=1
    fi
  done
done < <(sed -n 's/^kestrin_layer(\([a-z]*\)\(.*\))$/\1 \2/p' CMakeLists.txt)
[ "$bad" = 0 ] || { echo "layers: an include runs upward or a link is wrong"; exit 1; }
echo "layers: ${#allowed[@]} layers as declared"
mapfile -t sources < <(git ls-files 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'fuzz/*.cpp')
echo "clang-format: ${#sources[@]} files"
clang-format --dry-run --Werror "${sources[@]}"
mapfile -t units < <(git ls-files 'src/*.cpp')
echo "clang-tidy: ${#units[@]} files"
printf '%s\n' "${units[@]}" | xargs -P "$(nproc)" -n 4 clang-tidy -p "$build" --quiet 2>/dev/null
echo "style: clean"
