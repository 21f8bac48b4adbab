#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Freehand drawing in the real program on its own virtual X display (Xvfb),
# driven with the real pointer and keyboard (xdotool), checked on the
# screen:
#   - a drag of 200 points draws one unbroken line through all of them at
#     every zoom from 25 % to 800 % (Ctrl+minus / Ctrl+plus around the
#     pointer); Ctrl+Z takes it away whole and Ctrl+Shift+Z brings it back
#     pixel for pixel;
#   - a circle drawn with a 9-pixel gap is filled without leaking through the
#     gap when gap closing covers it, and leaks when it does not;
#   - the eyedropper takes an exact colour.
# The choices the Draw menu keeps (the gap, the colour) are set in the
# user's settings file of the session's own config folder.
#
# Usage: drawing_test.sh path/to/kestrin
# Exit status: 0 passed, 1 failed, 77 skipped (a tool is missing).
set -euo pipefail

readonly SKIP=77
binary="${1:?usage: drawing_test.sh path/to/kestrin}"
binary="$(cd "$(dirname "$binary")" && pwd)/$(basename "$binary")"
for tool in Xvfb xdotool import convert compare; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: '$tool' is missing"; exit "$SKIP"; }
done

# shellcheck source=../../scripts/xsession.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/xsession.sh"

work="$(mktemp -d "${TMPDIR:-/tmp}/kestrin-drawing.XXXXXX")"
passed=0
cleanup() {
  xsession_stop
  if [ "$passed" = 1 ]; then rm -rf "$work"; else echo "Kept for a look: $work" >&2; fi
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

step() { echo "-- $*"; }
fail() {
  echo "FAIL: $*" >&2
  [ -n "${DISPLAY:-}" ] && import -silent -window root "$work/failure.png" 2>/dev/null || true
  exit 1
}
readonly overall_deadline=$((SECONDS + 150))
poll() {
  local seconds="$1" what="$2"
  shift 2
  local deadline=$((SECONDS + seconds))
  [ "$deadline" -le "$overall_deadline" ] || deadline=$overall_deadline
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || fail "gave up after ${seconds}s waiting for: $what"
    sleep 0.1
  done
}
xsession_wait() { poll "$@"; }
xdo() { timeout 20 xdotool "$@" || fail "xdotool $* did not succeed"; }
move_to() { xsession_move "$1" "$2" || fail "the pointer did not move to $1,$2"; }

screen="$work/screen.png"
shot() { import -silent -window root "$screen"; }
surface_shot() {  # NAME: the surface box of the screen as NAME
  shot && convert "$screen" +repage -crop "640x480+${surface_x}+${surface_y}" +repage "$work/$1"
}
nonblack() {
  convert "$1" -channel RGB -separate -evaluate-sequence max -threshold 0 \
    -format '%[fx:round(mean*w*h)]' info:
}
pixel() {  # IMAGE X Y: "r,g,b"
  convert "$1" -format "%[fx:int(255*p{$2,$3}.r)],%[fx:int(255*p{$2,$3}.g)],%[fx:int(255*p{$2,$3}.b)]" info:
}

start_kestrin() {  # CONFIG-LINES: the Draw menu's remembered choices
  mkdir -p "$work/config/Kestrin" "$work/frames"
  printf '[Draw]\n%s\n' "$1" >"$work/config/Kestrin/Kestrin.conf"
  xsession_start_program "$binary" "$work/frames"
  xsession_find_window
  # No window manager: the client area is the window less the menu bar,
  # and the surface lies at (4, 4) of it; the menu bar is found as the
  # rows above the first black row down the surface's middle column.
  shot
  local top
  top="$(convert "$screen" +repage -crop "1x${win_h}+$((win_x + 324))+${win_y}" +repage \
    -depth 8 txt:- | awk -F'[ ,:()]+' 'NR > 1 && $3 == 0 && $4 == 0 && $5 == 0 && !found { print $2; found = 1 }')"
  [ -n "$top" ] || fail "the surface did not show"
  surface_x=$((win_x + 4))
  surface_y=$((win_y + top))
  # The keyboard to the window: a click on a bare spot of the page.
  move_to $((win_x + win_w - 74)) $((surface_y + 486))
  xdo click 1
}
stop_kestrin() {
  kill "$app_pid" 2>/dev/null || true
  wait "$app_pid" 2>/dev/null || true
  app_pid=""
}

step "starting Xvfb"
xsession_start_display

# ---- A drag of 200 points at every zoom ----

step "freehand on (B); a 200-point drag at 25 % to 800 %"
start_kestrin $'smooth=false\nwidth=3\nstabiliser=0'
cx=$((surface_x + 320)) cy=$((surface_y + 240))
move_to "$cx" "$cy"
xdo key b
saves=0
# Zoom keys step 25, 33, 50, 67, 100, 150, 200, 300, 400, 600, 800 %.
declare -A keys=([25]="ctrl+minus ctrl+minus ctrl+minus ctrl+minus" [50]="ctrl+minus ctrl+minus"
  [100]="" [200]="ctrl+plus ctrl+plus" [400]="ctrl+plus ctrl+plus ctrl+plus ctrl+plus"
  [800]="ctrl+plus ctrl+plus ctrl+plus ctrl+plus ctrl+plus ctrl+plus")
for zoom in 25 50 100 200 400 800; do
  move_to "$cx" "$cy"
  xdo key ctrl+1
  for k in ${keys[$zoom]}; do xdo key "$k"; done
  sleep 0.3
  surface_shot "before-$zoom.png"
  # 200 points round a loop that stays within the surface even at 25 %.
  points=()
  for i in $(seq 0 199); do
    points+=("$(awk -v i="$i" -v cx="$cx" -v cy="$cy" 'BEGIN {
      a = 6.2831853 * i / 215; printf "%d %d", cx + 70 * cos(a), cy + 50 * sin(a) }')")
  done
  read -r x y <<<"${points[0]}"
  move_to "$x" "$y"
  xdo mousedown 1
  for p in "${points[@]}"; do
    read -r x y <<<"$p"
    xdo mousemove "$x" "$y"
  done
  xdo mouseup 1
  sleep 0.5
  surface_shot "drawn-$zoom.png"
  # Saved (Ctrl+S) as the next frame: one line through every point, in the
  # surface's own pixels (at 25 % the screen shows only every fourth). The
  # inked pixels flood-filled from the first point reach all the others.
  # Zoomed round the box's middle, box pixel b shows surface pixel
  # floor((b - 320) / zoom + 320.5) across (240.5 down).
  saved="$work/frames/$(printf '%03d' "$saves").bmp"
  saves=$((saves + 1))
  xdo key ctrl+s
  poll 20 "the frame to be saved" test -s "$saved"
  surface_points=()
  for p in "${points[@]}"; do
    read -r x y <<<"$p"
    surface_points+=("$(awk -v x="$((x - surface_x))" -v y="$((y - surface_y))" -v z="$zoom" 'BEGIN {
      z /= 100; sx = (x - 320) / z + 320.5; sy = (y - 240) / z + 240.5
      printf "%d %d", sx - (sx < 0), sy - (sy < 0) }')")
  done
  read -r x0 y0 <<<"${surface_points[0]}"
  convert "$saved" -channel RGB -threshold 0 +channel -fill red \
    -draw "color $x0,$y0 floodfill" "$work/flood-$zoom.png"
  # Below 100 % a screen pixel stands for a block of surface pixels (4 x 4
  # at 25 %), and the pointer's place is anywhere in it: a point is reached
  # when the line reached from the first point runs through its block.
  grow=()
  ((zoom < 100)) && grow=(-morphology Dilate "Square:$((100 / zoom / 2))")
  convert "$work/flood-$zoom.png" -fx "r>0.5&&g<0.5" "${grow[@]}" "$work/reached-$zoom.png"
  format=""
  for p in "${surface_points[@]}"; do
    read -r x y <<<"$p"
    format+="%[fx:p{$x,$y}.r>0.5]"
  done
  reached="$(convert "$work/reached-$zoom.png" -format "$format" info: | tr -cd 1 | wc -c)"
  [ "$reached" -eq 200 ] || fail "at $zoom % the line runs through $reached of the 200 points"
  echo "   $zoom %: one line through all 200 points"
  step "$zoom %: Ctrl+Z takes it away whole, Ctrl+Shift+Z brings it back"
  xdo key ctrl+z
  sleep 0.4
  surface_shot "undone-$zoom.png"
  [ "$(compare -metric AE "$work/undone-$zoom.png" "$work/before-$zoom.png" null: 2>&1)" = 0 ] ||
    fail "at $zoom % Undo left pixels of the line"
  xdo key ctrl+shift+z
  sleep 0.4
  surface_shot "redone-$zoom.png"
  [ "$(compare -metric AE "$work/redone-$zoom.png" "$work/drawn-$zoom.png" null: 2>&1)" = 0 ] ||
    fail "at $zoom % Redo did not bring the line back pixel for pixel"
done
stop_kestrin

# ---- The bucket with gap closing ----

# circle_with_gap: a freehand circle of radius 80 round the surface's
# middle, open by about 9 pixels (12 between the ends' middles) at the right.
circle_with_gap() {
  local first=1 x y
  for i in $(seq 0 120); do
    read -r x y <<<"$(awk -v i="$i" -v cx="$cx" -v cy="$cy" 'BEGIN {
      a = 0.075 + (6.2831853 - 0.15) * i / 120; printf "%d %d", cx + 80 * cos(a), cy + 80 * sin(a) }')"
    if [ "$first" = 1 ]; then
      move_to "$x" "$y"
      xdo mousedown 1
      first=0
    fi
    xdo mousemove "$x" "$y"
  done
  xdo mouseup 1
}
for gap in 10 0; do
  step "a circle with a 9-pixel gap, filled with gap closing $gap"
  rm -rf "$work/frames"
  start_kestrin $'smooth=false\nwidth=3\nstabiliser=0\ncolour=#12c456\ngap='"$gap"
  cx=$((surface_x + 320)) cy=$((surface_y + 240))
  move_to "$cx" "$cy"
  xdo key b
  circle_with_gap
  xdo key k
  move_to "$cx" "$cy"
  xdo click 1
  sleep 0.5
  surface_shot "filled-$gap.png"
  inside="$(pixel "$work/filled-$gap.png" 320 240)"
  corner="$(pixel "$work/filled-$gap.png" 5 5)"
  [ "$inside" = "18,196,86" ] || fail "gap $gap: the inside is $inside, not the fill's colour"
  if [ "$gap" -gt 0 ]; then
    [ "$corner" = "0,0,0" ] || fail "gap closing $gap: the paint ran out through the gap"
    echo "   held: inside $inside, outside $corner"
  else
    [ "$corner" = "18,196,86" ] || fail "without gap closing the paint did not run out ($corner)"
    echo "   leaked: inside $inside, outside $corner"
  fi
  stop_kestrin
done

# ---- The eyedropper ----

step "the eyedropper (I) takes the exact colour of a click stroke's edge"
rm -rf "$work/frames"
start_kestrin $'smooth=false\nwidth=9\nstabiliser=0\ncolour=#12c456'
cx=$((surface_x + 320)) cy=$((surface_y + 240))
# A click stroke: its edge is the palette's yellow, exactly.
move_to $((surface_x + 100)) $((surface_y + 100)); xdo click 1
move_to $((surface_x + 300)) $((surface_y + 120)); xdo click 1
sleep 0.4
surface_shot "click.png"
yellow="$(convert "$work/click.png" -fill black +opaque yellow -fill white -opaque yellow \
  -bordercolor black -border 1 -format '%@' info:)"
ex="$(awk -F'[x+]' '{ print $3 - 1 }' <<<"$yellow")"
ey="$(awk -F'[x+]' '{ print $4 - 1 }' <<<"$yellow")"
[ -n "$ex" ] || fail "no yellow edge found"
while [ "$(pixel "$work/click.png" "$ex" "$ey")" != "255,255,0" ]; do ex=$((ex + 1)); done
xdo key i
move_to $((surface_x + ex)) $((surface_y + ey))
xdo click 1
xdo key b
move_to $((surface_x + 200)) $((surface_y + 350))
xdo mousedown 1
xdo mousemove $((surface_x + 260)) $((surface_y + 350))
xdo mousemove --sync $((surface_x + 400)) $((surface_y + 350))
xdo mouseup 1
sleep 0.4
surface_shot "picked.png"
got="$(pixel "$work/picked.png" 300 350)"
[ "$got" = "255,255,0" ] || fail "the stroke drawn with the picked colour is $got, not 255,255,0"
echo "   picked 255,255,0 at $ex,$ey; drawn $got"
stop_kestrin

passed=1
echo "PASS"
