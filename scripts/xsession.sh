# SPDX-License-Identifier: GPL-3.0-or-later
# shellcheck shell=bash
# The virtual X session shared by the end-to-end test and the screenshot
# script: a display of its own (Xvfb), Kestrin started on it in a folder,
# its window found, and both ended again. Sourced, not run.
#
# The sourcing script sets `work` (a scratch folder for the display number
# and the logs) and defines `xsession_wait SECONDS WHAT COMMAND...`, its own
# way to wait for COMMAND to succeed or give up.

xvfb_pid=""
app_pid=""

# Ends the program and the display, whichever is still running (for the
# EXIT trap).
xsession_stop() {
  if [ -n "$app_pid" ] && kill -0 "$app_pid" 2>/dev/null; then kill "$app_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ] && kill -0 "$xvfb_pid" 2>/dev/null; then kill "$xvfb_pid" 2>/dev/null || true; fi
  wait 2>/dev/null || true
}

_xsession_numbered() { [ -s "$work/display" ] && grep -q '^[0-9][0-9]*$' "$work/display"; }
_xsession_answers() { timeout 10 xdotool getdisplaygeometry >/dev/null 2>&1; }

# Starts Xvfb (1280 x 800, 24 bits) on a free display number and exports
# DISPLAY once the display answers.
xsession_start_display() {
  unset DISPLAY WAYLAND_DISPLAY
  exec 3>"$work/display"
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  exec 3>&-
  xsession_wait 30 "Xvfb to report its display number" _xsession_numbered
  export DISPLAY=":$(head -n1 "$work/display")"
  xsession_wait 30 "the X display $DISPLAY to answer" _xsession_answers
}

# xsession_start_program BINARY FOLDER: runs Kestrin in FOLDER on the
# display; its output goes to $work/kestrin.log. Choices the user's own
# Kestrin remembers (the light table switched on) stay out of it.
xsession_start_program() {
  (cd "$2" && QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work" XDG_CONFIG_HOME="$work/config" exec "$1") \
    >"$work/kestrin.log" 2>&1 </dev/null &
  app_pid=$!
}

window=""
_xsession_window_shown() {
  window="$(timeout 10 xdotool search --onlyvisible --name '^Kestrin Drawing Tool$' 2>/dev/null | head -n1)"
  [ -n "$window" ]
}

# Waits for the window "Kestrin Drawing Tool"; sets window, win_x, win_y,
# win_w and win_h.
xsession_find_window() {
  xsession_wait 30 "the window \"Kestrin Drawing Tool\"" _xsession_window_shown
  eval "$(xdotool getwindowgeometry --shell "$window")"
  # shellcheck disable=SC2034  # read by the sourcing script
  win_x=$X win_y=$Y win_w=$WIDTH win_h=$HEIGHT
}

# xsession_move X Y: moves the pointer there and waits until it is; fails
# when xdotool does not answer. (xdotool's own wait never ends when the
# pointer is there already.)
xsession_move() {
  local where
  where="$(timeout 20 xdotool getmouselocation)" || return 1
  case "$where" in
    "x:$1 y:$2 "*) ;;
    *) timeout 20 xdotool mousemove --sync "$1" "$2" ;;
  esac
}

# xsession_script NAME BINARY TOOL...: the start of a script that makes a
# picture for docs/. Checks the program and the tools, makes the scratch
# folder $work (removed at exit, with the session), and defines `die` and
# `until_ok SECONDS WHAT COMMAND...` (which serves as xsession_wait).
# Sets `binary` to the program's absolute path.
xsession_script() {
  xsession_script_name="$1"
  binary="$2"
  shift 2
  [ -x "$binary" ] || { echo "No program at $binary: build it first (make build)." >&2; exit 1; }
  binary="$(cd "$(dirname "$binary")" && pwd)/$(basename "$binary")"
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null ||
      { echo "'$tool' is missing: run scripts/install-deps.sh" >&2; exit 1; }
  done
  work="$(mktemp -d "${TMPDIR:-/tmp}/kestrin-$xsession_script_name.XXXXXX")"
  trap 'xsession_stop; rm -rf "$work"' EXIT
  trap 'exit 1' INT TERM HUP
  die() { echo "$xsession_script_name: $*" >&2; exit 1; }
  until_ok() {
    local deadline=$((SECONDS + $1)) what="$2"
    shift 2
    until "$@"; do
      [ "$SECONDS" -lt "$deadline" ] || die "gave up waiting for $what"
      sleep 0.1
    done
  }
  xsession_wait() { until_ok "$@"; }
}
