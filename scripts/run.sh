#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Starts Kestrin in its own frames folder, so that Kestrin.ini and the frame
# files never land in the checkout. Without a display it starts a virtual one
# (Xvfb) and says how to look at the window there.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
binary="${1:-$here/build/kestrin}"
frames="${KESTRIN_FRAMES:-$here/frames}"
[ -x "$binary" ] || { echo "No program at $binary: build it first (make build)." >&2; exit 1; }
mkdir -p "$frames"
cd "$frames"
echo "Kestrin: frames folder is $frames"
# Qt wants a private runtime folder; root shells often have none.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  export XDG_RUNTIME_DIR="/tmp/runtime-$(id -u)"
  mkdir -p "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
fi
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$binary"
fi

# No display: start Xvfb on a free display number, which it reports through
# a pipe, and end it with Kestrin.
command -v Xvfb >/dev/null || { echo "No display and no Xvfb: run scripts/install-deps.sh." >&2; exit 1; }
work="$(mktemp -d "${TMPDIR:-/tmp}/kestrin-run.XXXXXX")"
xvfb_pid="" app_pid=""
cleanup() {
  if [ -n "$app_pid" ]; then kill "$app_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
trap 'echo; echo "Kestrin: stopped."; exit 130' INT
trap 'exit 143' TERM HUP

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 300); do
  grep -q '^[0-9][0-9]*$' "$work/display" 2>/dev/null && break
  kill -0 "$xvfb_pid" 2>/dev/null || { cat "$work/xvfb.log" >&2; echo "Xvfb did not start." >&2; exit 1; }
  sleep 0.1
done
display=":$(head -n1 "$work/display")"
[ "$display" != ":" ] || { echo "Xvfb gave no display number." >&2; exit 1; }
export DISPLAY="$display"

cat <<EOF
No display found: Kestrin runs on the virtual display $display (Xvfb), so
its window is not visible on this screen. To see it, take a screenshot from
another terminal:
    DISPLAY=$display import -window root shot.png
Press Ctrl+C here to end Kestrin.
EOF
"$binary" &
app_pid=$!
status=0
wait "$app_pid" || status=$?
app_pid=""
exit "$status"
