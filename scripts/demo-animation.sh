#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes docs/animation.gif: draws a short animation in Kestrin's real window
# on a virtual display (Xvfb) — a bird flapping across the sky over a hill,
# one frame at a time, each saved with "Save" — and then writes the frames
# as an animated GIF with Kestrin's own export (kestrin --export).
#
# Usage: scripts/demo-animation.sh [path/to/kestrin] [output.gif]
# Needs xvfb, xdotool and imagemagick (scripts/install-deps.sh).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
binary="${1:-$here/build/kestrin}"
output="${2:-$here/docs/animation.gif}"
# shellcheck source=xsession.sh
source "$here/scripts/xsession.sh"
xsession_script demo-animation "$binary" Xvfb xdotool import

xsession_start_display
frames="$work/frames"
mkdir "$frames"
xsession_start_program "$binary" "$frames"
xsession_find_window
# shellcheck source=draw.sh
source "$here/scripts/draw.sh"

frame_count=10
saved() { [ -f "$frames/$(printf '%03d' "$1").bmp" ]; }
for ((i = 0; i < frame_count; i++)); do
  cls
  tool pen
  # The hill, redrawn each frame: the brush's jitter makes it boil a little,
  # as a hand-drawn line does.
  edge 3
  line 20 420 140 350 260 380 380 300 500 360 620 320
  edge 5
  line 540 60 575 95 540 130 505 95 540 60
  # The bird: wings up on even frames, down on odd ones.
  x=$((70 + i * 55)) y=$((190 - (i % 3) * 12))
  if ((i % 2 == 0)); then wing=-28; else wing=18; fi
  edge 1
  line $((x - 45)) $((y + wing)) "$x" "$y" $((x + 45)) $((y + wing))
  save
  until_ok 20 "frame $i to be saved" saved "$i"
done
xsession_stop

mkdir -p "$(dirname "$output")"
"$binary" --export "$output" --fps 6 --force "$frames"
echo "Wrote $output"
