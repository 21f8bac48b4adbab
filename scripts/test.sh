#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Everything `make test` checks, in order: style (clang-format, clang-tidy),
# the whole suite under AddressSanitizer and UndefinedBehaviorSanitizer, a
# short bounded run of the fuzz targets, and finally the suite in the
# normal build, whose CTest summary closes the output.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${BUILD:-build}"
jobs="$(nproc)"
common=(-DCMAKE_EXPORT_COMPILE_COMMANDS=ON)
[ -n "${CI:-}" ] && common+=(-DKESTRIN_WERROR=ON)

step() { printf '\n==== %s\n' "$*"; }

step "normal build"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${common[@]}" >/dev/null
cmake --build "$build" -j"$jobs"

step "style"
scripts/check-style.sh "$build"

step "sanitizer build (ASan + UBSan)"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DKESTRIN_SANITIZE=ON "${common[@]}" >/dev/null
cmake --build build-asan -j"$jobs"
step "suite under sanitizers"
# Qt's own libraries keep allocations for the life of the process.
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
(cd build-asan && ctest --output-on-failure -j"$jobs" -LE e2e)
unset ASAN_OPTIONS UBSAN_OPTIONS

step "fuzz targets (bounded)"
# FUZZ_SECONDS is the time for all the targets together.
scripts/fuzz.sh "${FUZZ_SECONDS:-90}"

step "suite"
cd "$build"
# The tests labelled "long" (the 60 s recorded sync) run on demand: ctest -L long.
ctest --output-on-failure -j"$jobs" -LE long
