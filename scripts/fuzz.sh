#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the libFuzzer targets with clang and runs each one for a bounded time
# from its own seeds (the file readers from the shared BMP corpus).
#   scripts/fuzz.sh [seconds for all the targets together]
# Without a number every target runs for a minute; with one, the time is
# shared out evenly, so that more targets do not make a bounded run longer.
# KESTRIN_FUZZ_BUILD picks the build directory (default build-fuzz),
# KESTRIN_BMPSUITE the corpus (default ../shared/bmpsuite).
set -euo pipefail

total="${1:-}"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KESTRIN_FUZZ_BUILD:-$root/build-fuzz}"
suite="${KESTRIN_BMPSUITE:-$root/../shared/bmpsuite}"

CXX="${CXX:-clang++}" cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKESTRIN_FUZZ=ON -DKESTRIN_GUI=OFF -DKESTRIN_TESTS=OFF -DKESTRIN_BENCH=OFF
cmake --build "$build" -j"$(nproc)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

fuzzers=()
for fuzzer in "$build"/fuzz/*_fuzz; do
  if [[ -x "$fuzzer" ]]; then fuzzers+=("$fuzzer"); fi
done
if ((${#fuzzers[@]} == 0)); then
  echo "fuzz.sh: no fuzz targets in $build/fuzz" >&2
  exit 1
fi
if [[ -n "$total" ]]; then
  seconds=$((total / ${#fuzzers[@]}))
  ((seconds > 0)) || seconds=1
else
  seconds=60
fi

# seed_bytes N START: N bytes of a fixed pseudo-random sequence, the same on
# every run.
seed_bytes() {
  local n="$1" x="$2" i byte escapes=""
  for ((i = 0; i < n; i++)); do
    x=$(((x * 1103515245 + 12345) & 0x7fffffff))
    printf -v byte '\\0%03o' $(((x >> 16) & 255))
    escapes+="$byte"
  done
  printf '%b' "$escapes"
}

status=0
for fuzzer in "${fuzzers[@]}"; do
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
    animation_settings_fuzz)
      # A whole file, a damaged one and one of a later version.
      printf '# Kestrin\nrate=24\ntiming=hold\nfrom=0\nto=last\nloop=yes\nsound=voice.wav\nsound_offset=3\n' >"$corpus/whole"
      printf 'rate=0\r\ntiming=Hold\r\nto=99999999999\r\njust words\r\n' >"$corpus/damaged"
      printf 'rate=12\nvolume=7\n=\nloop=no' >"$corpus/later"
      ;;
    gif_fuzz | packed_frame_fuzz)
      # Sizes, colours and changes are read from the bytes: a few lengths
      # of varied bytes, and nothing but zeros (one black frame).
      seed_bytes 64 1 >"$corpus/short"
      seed_bytes 600 2 >"$corpus/middle"
      seed_bytes 3000 3 >"$corpus/long"
      head -c 100 /dev/zero >"$corpus/zeros"
      ;;
    lzw_fuzz)
      # The first byte picks the index width and the feeding, the second the
      # transparent index; then pieces: a literal string of 1-bit pixels, a
      # long run of the transparent index with every pixel free, noise of
      # three colours with some pixels free between plain ones, and varied
      # bytes.
      printf '\000\000\000\007\001\000\001\001\000\001\000' >"$corpus/literal"
      printf '\012\007\007\377\007\000' >"$corpus/free-transparent-run"
      printf '\037\003\032\003\045\021\377\200\001\010\002\001' >"$corpus/noise"
      seed_bytes 300 4 >"$corpus/varied"
      ;;
    command_line_fuzz)
      # Arguments one per line or NUL-ended: an export with every option,
      # --help, --version, two usage errors and PNG sequences.
      printf -- '--export\nwalk.gif\n--fps\n12\n--from=3\n--to\n40\n--no-loop\n--force\nframes' >"$corpus/export"
      printf -- '--help' >"$corpus/help"
      printf -- '-V\000' >"$corpus/version"
      printf -- '--export=a.webp\000--from=5\000--to=2\000' >"$corpus/backwards"
      printf -- '--fps\n61\n--export\nx.mp4\n--\n-odd' >"$corpus/bad-rate"
      # A control character in an unknown option, written escaped.
      printf -- '--h\006lp' >"$corpus/control-character"
      # PNG sequences: name patterns with a padded field, a bare one, a
      # percent sign, a field too wide, and one in the folder's name.
      printf -- '--export\npng/f%%03d.png\n--force\n--scale\n2\nframes' >"$corpus/sequence"
      printf -- '--export=100%%%%/%%d%%%%.png\000--transparent' >"$corpus/sequence-percent"
      printf -- '--export\nout%%09d.png' >"$corpus/sequence-widest"
      printf -- '--export\nout%%010d.png' >"$corpus/sequence-too-wide"
      printf -- '--export\nd%%d/f.png' >"$corpus/sequence-folder-field"
      ;;
    sound_fuzz)
      # A short 16-bit WAV of varied samples (44.1 kHz stereo, so it is
      # resampled), one cut in its header and a few bytes of nothing known.
      {
        printf 'RIFF\044\004\000\000WAVEfmt \020\000\000\000\001\000\002\000'
        printf '\104\254\000\000\020\261\002\000\004\000\020\000data\000\004\000\000'
        seed_bytes 1024 5
      } >"$corpus/wav"
      head -c 30 "$corpus/wav" >"$corpus/cut"
      seed_bytes 200 6 >"$corpus/varied"
      ;;
    frame_name_fuzz)
      # Frame names and not quite (the first eight bytes are also a number).
      for seed in 007.bmp 1000.BMP 0012.bmp 012.old.bmp 999999999.bmp 7.bmp '042.Bmp '; do
        printf '%s' "$seed" >"$corpus/$seed"
      done
      ;;
    sheet_journal_fuzz)
      # Journals as the program writes them (\001 and a digit: that file's
      # inode; \002 the scratch folder; \003 the trash), and one reaching out.
      h='kestrin sheet journal 2\n'
      printf "${h}rename 005.bmp 006.bmp - - \001\003\nend\n" >"$corpus/rename"
      printf "${h}rename 002.bmp .kestrin-swap-002.bmp - - \001\001\nrename 003.bmp 002.bmp - - \001\002\nrename .kestrin-swap-002.bmp 003.bmp - - \001\001\nend\n" >"$corpus/swap"
      printf "${h}trash 005.bmp - - - \001\003\nend\nplaced 0 \003/files/005.bmp \003/info/005.bmp.trashinfo\n" >"$corpus/delete"
      printf "${h}restore - 004.bmp \003/files/004.bmp \003/info/004.bmp.trashinfo \001\006\nend\n" >"$corpus/restore"
      printf "${h}rename 003.bmp 004.bmp - - \001\002\ncopy 002.bmp 003.bmp - - \001\001\nend\n" >"$corpus/duplicate"
      printf "${h}restore - ../home/.bash_aliases \003/files/004.bmp \002/outside/thesis.odt \001\006\nend\n" >"$corpus/reaching-out"
      ;;
    bmp_fuzz)
      if [[ -d "$suite" ]]; then
        find "$suite" -mindepth 2 -maxdepth 2 -type f -name '*.bmp' \
          -exec cp {} "$corpus"/ \;
      else
        echo "fuzz.sh: no seed corpus at $suite; starting $name from nothing" >&2
      fi
      ;;
    *)
      echo "fuzz.sh: no seeds for $name; starting from nothing" >&2
      ;;
  esac
  echo "== $name for ${seconds}s from $(ls "$corpus" | wc -l) seeds"
  "$fuzzer" "$corpus" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$build/fuzz/$name-" || status=$?
done
exit "$status"
