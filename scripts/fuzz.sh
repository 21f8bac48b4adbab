#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the libFuzzer targets with clang and runs each one for a bounded time,
# seeded from the shared BMP corpus.
#   scripts/fuzz.sh [seconds per target, default 60]
# KESTRIN_FUZZ_BUILD picks the build directory (default build-fuzz),
# KESTRIN_BMPSUITE the corpus (default ../shared/bmpsuite).
set -euo pipefail

seconds="${1:-60}"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KESTRIN_FUZZ_BUILD:-$root/build-fuzz}"
suite="${KESTRIN_BMPSUITE:-$root/../shared/bmpsuite}"

CXX="${CXX:-clang++}" cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKESTRIN_FUZZ=ON -DKESTRIN_GUI=OFF -DKESTRIN_TESTS=OFF -DKESTRIN_BENCH=OFF
cmake --build "$build" -j"$(nproc)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

status=0
for fuzzer in "$build"/fuzz/*_fuzz; do
  [[ -x "$fuzzer" ]] || continue
  name="$(basename "$fuzzer")"
  corpus="$work/$name"
  mkdir -p "$corpus"
  case "$name" in
    settings_fuzz)
      # Settings files: the first-start file, one with LF ends and odd values,
      # a short one and another version.
      printf '1.2\r\n5\r\n1\r\n2\r\n1\r\n0\r\n0\r\n1\r\n0\r\n1\r\n10\r\n30\r\n1\r\n10\r\n0\r\n' >"$corpus/first"
      printf '1.2\n-1\n9\n0\n8\n33\n1\n0\n1\n-1\n99\n$1F\n0x3\n50\n2\nextra\n' >"$corpus/odd"
      printf '1.2\r\n5\r\n  3\r\n' >"$corpus/short"
      printf '1.1\r\n5\r\n' >"$corpus/version"
      ;;
    replay_fuzz)
      head -c 4096 /dev/urandom >"$corpus/random"
      ;;
    *)
      if [[ -d "$suite" ]]; then
        find "$suite" -mindepth 2 -maxdepth 2 -type f -name '*.bmp' \
          -exec cp {} "$corpus"/ \;
      else
        echo "fuzz.sh: no seed corpus at $suite; starting $name from nothing" >&2
      fi
      ;;
  esac
  echo "== $name for ${seconds}s from $(ls "$corpus" | wc -l) seeds"
  "$fuzzer" "$corpus" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$build/fuzz/$name-" || status=$?
done
exit "$status"
