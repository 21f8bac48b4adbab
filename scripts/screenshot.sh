#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes docs/screenshot.png: starts Kestrin on a virtual display (Xvfb) in an
# empty folder, draws with the real pointer (pen strokes in two edge colours,
# dot sprays, an eraser click) and saves a picture of the window.
#
# Usage: scripts/screenshot.sh [path/to/kestrin] [output.png]
# Needs xvfb, xdotool and imagemagick (scripts/install-deps.sh).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
binary="${1:-$here/build/kestrin}"
output="${2:-$here/docs/screenshot.png}"
# shellcheck source=xsession.sh
source "$here/scripts/xsession.sh"
xsession_script screenshot "$binary" Xvfb xdotool import convert

xsession_start_display
mkdir "$work/frames"
xsession_start_program "$binary" "$work/frames"
xsession_find_window

# shellcheck source=draw.sh
source "$here/scripts/draw.sh"

# A hill line and a bird in aqua, a sun in yellow.
edge 4
tool pen
line 40 400 150 330 260 360 380 280 500 340 610 300
line 230 150 280 170 330 150
line 330 150 380 130 430 150
edge 5
line 520 60 560 100 520 140 480 100 520 60
# Dot sprays in the sky and on the hill.
tool dot
for p in "120 90" "200 60" "400 220" "300 430" "560 420"; do
  # shellcheck disable=SC2086
  set -- $p
  at $((surface_x + $1)) $((surface_y + $2))
done
# The eraser, two steps up to size 30, cuts the top off the hill.
tool erase
for _ in 1 2; do page 115 135; done
at $((surface_x + 380)) $((surface_y + 282))
tool pen

# Wait until what was drawn stops changing, then take the window.
last=""
settled() {
  local now
  now="$(import -silent -window root -crop "${win_w}x${win_h}+${win_x}+${win_y}" +repage \
    -format '%#' info:)"
  [ "$now" = "$last" ] && return 0
  last="$now"
  return 1
}
until_ok 20 "the window to settle" settled
mkdir -p "$(dirname "$output")"
import -silent -window root -crop "${win_w}x${win_h}+${win_x}+${win_y}" +repage "$work/shot.png"
convert "$work/shot.png" -strip "$output"
echo "Wrote $output (${win_w}x${win_h})"
