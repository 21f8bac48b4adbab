#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A user's session with the real program, end to end: Kestrin runs on its own
# virtual X display (Xvfb) in an empty folder and is driven with the real
# pointer and keyboard (xdotool). It draws, saves three frames, holds "Pre",
# renumbers the frames on the "Inbetweening" page, opens the player from the
# Animation menu and closes through the File menu; then the files on disk
# are checked, and exported from the command line.
#
# Usage: e2e_test.sh path/to/kestrin
# Exit status: 0 passed, 1 failed, 77 skipped (a tool is missing).
set -euo pipefail

readonly SKIP=77
binary="${1:?usage: e2e_test.sh path/to/kestrin}"
binary="$(cd "$(dirname "$binary")" && pwd)/$(basename "$binary")"
[ -x "$binary" ] || { echo "FAIL: no program at $binary" >&2; exit 1; }

# tool -> Debian package that brings it
declare -A needed=(
  [Xvfb]=xvfb [xdotool]=xdotool [xwininfo]=x11-utils
  [import]=imagemagick [convert]=imagemagick [compare]=imagemagick [identify]=imagemagick [od]=coreutils
)
for tool in "${!needed[@]}"; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: '$tool' is missing (Debian package ${needed[$tool]}; scripts/install-deps.sh installs it)"
    exit "$SKIP"
  fi
done

# shellcheck source=../../scripts/xsession.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/xsession.sh"

work="$(mktemp -d "${TMPDIR:-/tmp}/kestrin-e2e.XXXXXX")"
frames="$work/frames"
mkdir "$frames"
passed=0

cleanup() {
  xsession_stop
  if [ "$passed" = 1 ]; then
    rm -rf "$work"
  else
    echo "Kept for a look: $work (screenshots, program output)" >&2
  fi
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

step() { echo "-- $*"; }

fail() {
  echo "FAIL: $*" >&2
  if [ -n "${DISPLAY:-}" ]; then
    import -silent -window root "$work/failure.png" 2>/dev/null || true
    echo "Windows on the display:" >&2
    xwininfo -root -children 2>/dev/null | grep -E '^\s+0x' >&2 || true
  fi
  if [ -s "$work/kestrin.log" ]; then
    echo "Program output:" >&2
    sed 's/^/  | /' "$work/kestrin.log" >&2
  fi
  exit 1
}

# The whole run fails on its own well before CTest's time-out would kill it
# (and leave the display behind).
readonly overall_deadline=$((SECONDS + 100))

# poll SECONDS WHAT COMMAND...: runs COMMAND until it succeeds.
poll() {
  local seconds="$1" what="$2"
  shift 2
  local deadline=$((SECONDS + seconds))
  [ "$deadline" -le "$overall_deadline" ] || deadline=$overall_deadline
  until "$@"; do
    if [ -n "$app_pid" ] && ! kill -0 "$app_pid" 2>/dev/null; then
      fail "the program ended while waiting for: $what"
    fi
    if [ "$SECONDS" -ge "$deadline" ]; then fail "gave up after ${seconds}s waiting for: $what"; fi
    sleep 0.1
  done
}
xsession_wait() { poll "$@"; }
# poll_quietly SECONDS COMMAND...: like poll, but only says whether it came.
poll_quietly() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

# ---- The display ----

step "starting Xvfb"
xsession_start_display
echo "   display $DISPLAY"

# ---- The program ----

step "starting $binary in $frames"
xsession_start_program "$binary" "$frames"
xsession_find_window
echo "   window $window at ${win_x},${win_y}, ${win_w}x${win_h}"

# ---- Pictures of the screen ----

screen="$work/screen.ppm"
shot() { import -silent -window root "$screen"; }

# pixels: IMAGE GEOMETRY -> "x r g b" text rows (ImageMagick's txt format)
pixels() {
  convert "$1" +repage -crop "$2" +repage -depth 8 txt:- |
    awk -F'[ ,:()]+' 'NR > 1 { print $1, $2, $3, $4, $5 }'
}

# nonblack IMAGE [GEOMETRY]: how many pixels are not black
nonblack() {
  local crop=()
  [ $# -ge 2 ] && crop=(-crop "$2" +repage)
  convert "$1" +repage "${crop[@]}" -channel RGB -separate -evaluate-sequence max \
    -threshold 0 -format '%[fx:round(mean*w*h)]' info:
}

# inked_box IMAGE: "left top right bottom" of the non-black pixels
inked_box() {
  convert "$1" +repage -bordercolor black -border 1 -fuzz 0 -format '%@' info: |
    awk -F'[x+]' '{ print $3 - 1, $4 - 1, $3 - 1 + $1 - 1, $4 - 1 + $2 - 1 }'
}

# differing A B: how many pixels differ between two pictures of one size
differing() {
  # Pictures of two sizes differ everywhere (compare would search one in
  # the other instead).
  if [ "$(identify -format '%wx%h' "$1")" != "$(identify -format '%wx%h' "$2")" ]; then
    echo "all"
    return
  fi
  # compare prints the count (on stderr); anything else, e.g. sizes that do
  # not match, is no count.
  compare -metric AE "$1" "$2" null: 2>&1 | awk '/^[0-9.e+]+$/ { print int($1); next } { print "none" }' || true
}

# ---- Where the client area is ----
# Without a window manager the window has no frame; the menu bar lies above
# the client area. The drawing surface is the 640 x 480 black area at (4,4)
# of the client area: find it on the screen.

surface_x="" surface_y=""
find_surface() {
  shot
  local top left
  # Down the column through the middle of the surface: the first run of 480
  # black pixels.
  top="$(pixels "$screen" "1x${win_h}+$((win_x + 4 + 320))+${win_y}" |
    awk '{ black = ($3 == 0 && $4 == 0 && $5 == 0) }
         black { run++; if (run == 480) { print NR - 480; exit } }
         !black { run = 0 }')"
  [ -n "$top" ] || return 1
  left="$(pixels "$screen" "${win_w}x1+${win_x}+$((win_y + top + 240))" |
    awk '{ black = ($3 == 0 && $4 == 0 && $5 == 0) }
         black { run++; if (run == 640) { print NR - 640; exit } }
         !black { run = 0 }')"
  [ -n "$left" ] || return 1
  surface_x=$((win_x + left))
  surface_y=$((win_y + top))
}
poll 30 "the black drawing surface to show" find_surface
client_x=$((surface_x - 4))
client_y=$((surface_y - 4))
client_w=$win_w
client_h=$((win_y + win_h - client_y))
echo "   client area at ${client_x},${client_y}, ${client_w}x${client_h} (menu bar $((client_y - win_y)) high)"
[ "$client_x" -eq "$win_x" ] || fail "the surface is not 4 pixels from the window's left edge"
[ "$client_h" -eq 551 ] || fail "the client area is $client_h high, not 551"
surface_geometry="640x480+${surface_x}+${surface_y}"
page_x=$((client_x + client_w - 144))  # the page stack at the right edge
page_y=$client_y

# ---- Pointer and keyboard ----

# xdotool, never hanging on a display that stopped answering
xdo() { timeout 20 xdotool "$@" || fail "xdotool $* did not succeed"; }
# move_to X Y: moves the pointer and waits until it is there. (xdotool's wait
# never ends when the pointer is there already.)
move_to() { xsession_move "$1" "$2" || fail "the pointer did not move to $1,$2"; }
# Moves first, so that the move reaches the window before the press.
click_at() {
  move_to "$1" "$2"
  xdo click "${3:-1}"
}
# on_page X Y: a point of the current page, as the screen has it
click_page() { click_at $((page_x + $1)) $((page_y + $2)); }
click_surface() { click_at $((surface_x + $1)) $((surface_y + $2)); }

surface_black() { shot && [ "$(nonblack "$screen" "$surface_geometry")" -eq 0 ]; }
surface_shows() {
  shot && convert "$screen" +repage -crop "$surface_geometry" +repage "$work/surface.ppm" &&
    [ "$(differing "$work/surface.ppm" "$1")" = 0 ]
}

frame_saved() { [ -f "$frames/$1" ]; }

# ---- The settings file at start ----

settings_default=$'1.2\r\n5\r\n1\r\n2\r\n1\r\n0\r\n0\r\n1\r\n0\r\n1\r\n10\r\n30\r\n1\r\n10\r\n0\r\n'
# After the session: "Edge Color" is "Red" (index 1) instead of "Yelow" (5).
settings_red=$'1.2\r\n1\r\n1\r\n2\r\n1\r\n0\r\n0\r\n1\r\n0\r\n1\r\n10\r\n30\r\n1\r\n10\r\n0\r\n'
printf '%s' "$settings_default" >"$work/settings-default"
printf '%s' "$settings_red" >"$work/settings-red"

step "Kestrin.ini written at start"
poll 10 "Kestrin.ini to be written" test -s "$frames/Kestrin.ini"
cmp "$frames/Kestrin.ini" "$work/settings-default" ||
  fail "Kestrin.ini at start is not the 50 default bytes: $(od -c "$frames/Kestrin.ini" | head -5)"

# ---- Drawing ----

step "Edge Color: Red"
# "Edge Color" at (8,36) on the page, three rows of two; "Red" is the second
# option of the first column.
click_page 21 77

# The strokes run from click to click: the box around the ink is the box
# around the points clicked, give or take the brush's width.
ink=""
ink_near() {  # IMAGE MINX MINY MAXX MAXY
  local margin=10 l t r b
  read -r l t r b <<<"$(inked_box "$1")"
  ink="$l,$t-$r,$b"
  local want=("$2" "$3" "$4" "$5") got=("$l" "$t" "$r" "$b") i off
  for i in 0 1 2 3; do
    off=$((got[i] - want[i]))
    [ "${off#-}" -le "$margin" ] || return 1
  done
}
check_ink_near() {  # IMAGE MINX MINY MAXX MAXY
  ink_near "$@" || fail "the ink of $1 lies at $ink, not around the clicks at $2,$3-$4,$5"
  echo "   ink of $(basename "$1") at $ink; clicks at $2,$3-$4,$5"
}
keep_surface() { shot && convert "$screen" +repage -crop "$surface_geometry" +repage "$work/$1"; }
# strokes_shown NAME MINX MINY MAXX MAXY: the surface shows the strokes of
# every click so far (so none is still to be painted); kept as NAME.
strokes_shown() { keep_surface "$1" && ink_near "$work/$1" "$2" "$3" "$4" "$5"; }

step "two strokes: click, click, click"
points=("120 100" "300 220" "180 400")
for p in "${points[@]}"; do
  # shellcheck disable=SC2086
  click_surface $p
done
poll 20 "both strokes to show on the surface" strokes_shown drawn-1.ppm 120 100 300 400
check_ink_near "$work/drawn-1.ppm" 120 100 300 400

# ---- Saving ----
# "Save" at (72,8) 49x33 in the panel at (8,316) on the page. With "File
# Over Write" at "No" each save takes the next free number.
save_button=(104 340)

step "Save: 000.bmp"
click_page "${save_button[@]}"
poll 20 "000.bmp to be saved" frame_saved 000.bmp

step "a third stroke, Save: 001.bmp"
click_surface 520 300
poll 20 "the third stroke to show" strokes_shown drawn-2.ppm 120 100 520 400
click_page "${save_button[@]}"
poll 20 "001.bmp to be saved" frame_saved 001.bmp

step "a fourth stroke, Save: 002.bmp"
click_surface 560 80
poll 20 "the fourth stroke to show" strokes_shown drawn-3.ppm 120 80 560 400
click_page "${save_button[@]}"
poll 20 "002.bmp to be saved" frame_saved 002.bmp

# ---- Onion skin ----
# "cls" at (88,8) 49x25; "Pre" at (8,44) 49x25 in the panel at (8,316).

step "cls, then hold Pre: frame 002 shows over the blank surface"
click_page 112 20
poll 20 "the surface to be cleared" surface_black
move_to $((page_x + 40)) $((page_y + 372))
xdo mousedown 1
poll 20 "the surface to show 002.bmp while Pre is held" surface_shows "$work/drawn-3.ppm"
xdo mouseup 1
poll 20 "the surface to be blank again once Pre is let go" surface_black

# ---- Inbetweening ----

step "the Inbetweening tab"
# The tab strip is the client area's bottom 21 rows. Its tabs are parted by
# darker vertical lines: find them three rows below the strip's top.
strip_y=$((client_y + client_h - 21))
shot
mapfile -t edges < <(pixels "$screen" "${client_w}x1+${client_x}+$((strip_y + 3))" |
  awk '($3 + $4 + $5) / 3 < 200 { if ($1 > last + 2 || n == 0) { print $1; n++ } last = $1 }')
[ "${#edges[@]}" -ge 4 ] || fail "found only ${#edges[@]} tab edges (${edges[*]}) in the tab strip"
echo "   tab edges at x = ${edges[*]}"
click_at $((client_x + (edges[2] + edges[3]) / 2)) $((strip_y + 11))
# The page shows the frame list: a white box at (8,8) 129x305.
list_shown() {
  shot
  local white
  white="$(convert "$screen" +repage -crop "121x297+$((page_x + 12))+$((page_y + 12))" +repage \
    -fuzz 0 -fill black +opaque white -fill white -opaque white \
    -format '%[fx:round(mean*w*h)]' info:)"
  [ "$white" -ge $((121 * 297 * 8 / 10)) ]
}
poll 20 "the Inbetweening page with its frame list" list_shown

step "choose 000.bmp, Begin"
click_page 40 16
poll 20 "000.bmp to show over the surface once chosen" surface_shows "$work/drawn-1.ppm"
click_page 32 364

step "choose 002.bmp (the list again, Down key twice), Last"
# The button took the keyboard: a click on the chosen row gives it back to
# the list, whose third row is the last frame.
click_page 40 16
xdo key Down
poll 20 "001.bmp to show over the surface once chosen" surface_shows "$work/drawn-2.ppm"
xdo key Down
poll 20 "002.bmp to show over the surface once chosen" surface_shows "$work/drawn-3.ppm"
click_page 32 396

step "Execute: 000 001 002 become 000 002 004"
click_page 100 436
renumbered() { frame_saved 004.bmp && ! frame_saved 001.bmp; }
poll 20 "the frames to be renumbered" renumbered

# ---- The player ----

step "Animation menu, Play: the player shows the frames"
player=""
player_shown() {
  player="$(timeout 10 xdotool search --onlyvisible --name '^Kestrin Player$' 2>/dev/null | head -n1)"
  [ -n "$player" ]
}
for attempt in 1 2 3; do
  xdo key alt+a
  sleep 0.5
  xdo key p
  if poll_quietly 10 player_shown; then break; fi
  echo "   (the player did not open, attempt $attempt)"
done
player_shown || fail "Animation, Play did not open the player"
player_inked() {
  eval "$(xdotool getwindowgeometry --shell "$player")"
  shot && [ "$(nonblack "$screen" "$((WIDTH - 40))x$((HEIGHT - 120))+$((X + 20))+$((Y + 20))")" -ge 200 ]
}
poll 20 "the player to show the first frame's strokes" player_inked
# (The player goes at the key's press, so xdotool's release finds no window.)
timeout 20 xdotool key --window "$player" Escape 2>/dev/null || true
player_gone() { ! player_shown; }
poll 20 "Escape to close the player" player_gone
# The keyboard back to the drawing window: a click on a bare spot of the page.
click_page 70 490

# ---- Closing ----

step "close through the File menu: alt+f, x"
# The menu drops down as a window of its own beside the main window.
menu_open() { [ "$(xdotool search --onlyvisible --class '^kestrin$' 2>/dev/null | wc -l)" -ge 2 ]; }
menu_opened_within() {  # SECONDS
  local deadline=$((SECONDS + $1))
  until menu_open; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}
# Alt+F goes to the window that has the keyboard; the clicks above gave it
# to Kestrin. Should the keys still be lost, press again.
opened=0
for attempt in 1 2 3; do
  xdo key alt+f
  if menu_opened_within 5; then opened=1; break; fi
  echo "   (the menu did not drop down, attempt $attempt)"
done
[ "$opened" = 1 ] || fail "the File menu did not drop down for alt+f"
xdo key x
exited() { ! kill -0 "$app_pid" 2>/dev/null; }
poll 30 "the program to end" exited
status=0
wait "$app_pid" || status=$?
app_pid=""
[ "$status" -eq 0 ] || fail "the program ended with status $status"

# ---- The files ----

step "the frame folder"
listing="$(find "$frames" -mindepth 1 -printf '%f\n' | LC_ALL=C sort | tr '\n' ' ')"
[ "$listing" = "000.bmp 002.bmp 004.bmp Kestrin.ini " ] ||
  fail "the frame folder holds '$listing', not '000.bmp 002.bmp 004.bmp Kestrin.ini '"

u16() { od -An -t u2 -j "$2" -N 2 --endian=little "$1" | tr -d ' '; }
s32() { od -An -t d4 -j "$2" -N 4 --endian=little "$1" | tr -d ' '; }
check_bmp() {
  local f="$frames/$1"
  [ "$(head -c 2 "$f")" = "BM" ] || fail "$1 does not start with BM"
  [ "$(stat -c %s "$f")" -eq 921654 ] || fail "$1 is $(stat -c %s "$f") bytes, not 921654"
  [ "$(s32 "$f" 2)" -eq 921654 ] || fail "$1: the header's file size is $(s32 "$f" 2)"
  [ "$(s32 "$f" 10)" -eq 54 ] || fail "$1: pixels at $(s32 "$f" 10), not 54"
  [ "$(s32 "$f" 14)" -eq 40 ] || fail "$1: info header of $(s32 "$f" 14) bytes, not 40"
  [ "$(s32 "$f" 18)" -eq 640 ] || fail "$1: width $(s32 "$f" 18), not 640"
  [ "$(s32 "$f" 22)" -eq 480 ] || fail "$1: height $(s32 "$f" 22), not 480"
  [ "$(u16 "$f" 26)" -eq 1 ] || fail "$1: $(u16 "$f" 26) planes, not 1"
  [ "$(u16 "$f" 28)" -eq 24 ] || fail "$1: $(u16 "$f" 28) bits a pixel, not 24"
  [ "$(s32 "$f" 30)" -eq 0 ] || fail "$1: compression $(s32 "$f" 30), not none"
  [ "$(nonblack "$f")" -ge 200 ] || fail "$1 holds no strokes"
  # The file holds what the surface showed when it was saved.
  local same
  same="$(differing "$f" "$2")"
  [ "$same" = 0 ] || fail "$1 differs from the surface as saved in $same pixels"
}
step "000.bmp: 640 x 480, 24 bits, the first two strokes"
check_bmp 000.bmp "$work/drawn-1.ppm"
check_ink_near "$frames/000.bmp" 120 100 300 400
step "002.bmp (was 001.bmp): three strokes"
check_bmp 002.bmp "$work/drawn-2.ppm"
check_ink_near "$frames/002.bmp" 120 100 520 400
step "004.bmp (was 002.bmp): four strokes"
check_bmp 004.bmp "$work/drawn-3.ppm"
check_ink_near "$frames/004.bmp" 120 80 560 400

step "Kestrin.ini written again at close, from the controls"
cmp "$frames/Kestrin.ini" "$work/settings-red" ||
  fail "Kestrin.ini after close is not as expected: $(od -c "$frames/Kestrin.ini" | head -5)"

step "kestrin --export: the three frames as a GIF, nothing in the folder changed"
before="$(cd "$frames" && md5sum -- * | LC_ALL=C sort)"
"$binary" --export "$work/walk.gif" --fps 10 "$frames" 2>"$work/export.log" ||
  fail "kestrin --export failed: $(cat "$work/export.log")"
[ "$(identify "$work/walk.gif" | wc -l)" -eq 3 ] ||
  fail "walk.gif holds $(identify "$work/walk.gif" | wc -l) frames, not 3"
[ "$(cd "$frames" && md5sum -- * | LC_ALL=C sort)" = "$before" ] ||
  fail "the export changed the frame folder"
if "$binary" --export "$work/walk.gif" "$frames" 2>"$work/export.log"; then
  fail "an export over an existing file without --force succeeded"
fi
grep -q "already exists" "$work/export.log" || fail "no clear message: $(cat "$work/export.log")"

passed=1
echo "PASS"
