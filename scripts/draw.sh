# SPDX-License-Identifier: GPL-3.0-or-later
# shellcheck shell=bash
# Drawing in Kestrin's window with the real pointer, for the scripts that
# make the pictures in docs/: where the surface and the side page lie, and
# clicks on them (a line through points, an edge colour, a tool). Sourced
# after scripts/xsession.sh has found the window; the sourcing script
# defines `until_ok SECONDS WHAT COMMAND...` and `die MESSAGE`.

# The client area (792 x 551) lies below the menu bar; the surface at (4,4)
# of it is black: wait until it shows.
client_x=$win_x
client_y=$((win_y + win_h - 551))
page_x=$((client_x + win_w - 144))
surface_x=$((client_x + 4)) surface_y=$((client_y + 4))
surface_black() {
  [ "$(import -silent -window root -crop "640x480+${surface_x}+${surface_y}" +repage \
    -format '%[fx:maxima.r+maxima.g+maxima.b]' info: 2>/dev/null)" = 0 ]
}

# at X Y [BUTTON]: moves the pointer there, waits until it is, and clicks.
at() {
  xsession_move "$1" "$2" || die "the pointer did not move to $1,$2"
  xdotool click "${3:-1}"
}
page() { at $((page_x + $1)) $((client_y + $2)) "${3:-1}"; }
# A line through the points given ("x y" pairs on the surface): a right
# click starts it, each left click draws on to the next point.
line() {
  at $((surface_x + $1)) $((surface_y + $2)) 3
  shift 2
  while [ $# -ge 2 ]; do
    at $((surface_x + $1)) $((surface_y + $2))
    shift 2
  done
}
# "Edge Color" options: two columns of three (Blue Red Pink | Lime Aqua Yelow).
edge() { page $((21 + 60 * ($1 / 3))) $((36 + 14 + 18 * ($1 % 3) + 9)); }
# "Tool" options: Pen, Erase in the first column, Dot in the second.
tool() {
  case "$1" in
    pen) page 21 282 ;;
    erase) page 21 299 ;;
    dot) page 81 282 ;;
  esac
}

# "cls" clears the surface and forgets the clicks; "Save" writes the frame.
cls() { page 112 20; }
save() { page 104 340; }

until_ok 30 "the black surface" surface_black
