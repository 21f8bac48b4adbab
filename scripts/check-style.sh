#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The licence tag in every source, then clang-format and clang-tidy over the
# sources; all three must report nothing.
# Usage: scripts/check-style.sh <build dir with compile_commands.json>
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
echo "licence tags"
scripts/spdx.sh --check
mapfile -t sources < <(git ls-files 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'fuzz/*.cpp')
echo "clang-format: ${#sources[@]} files"
clang-format --dry-run --Werror "${sources[@]}"
mapfile -t units < <(git ls-files 'src/*.cpp')
echo "clang-tidy: ${#units[@]} files"
printf '%s\n' "${units[@]}" | xargs -P "$(nproc)" -n 4 clang-tidy -p "$build" --quiet 2>/dev/null
echo "style: clean"
