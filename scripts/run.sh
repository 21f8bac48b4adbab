#!/usr/bin/env bash
# Starts Kestrin in its own frames folder, so that Kestrin.ini and the frame
# files never land in the checkout. Without a display it starts on a virtual
# one (Xvfb).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
binary="${1:-$here/build/kestrin}"
frames="${KESTRIN_FRAMES:-$here/frames}"
mkdir -p "$frames"
cd "$frames"
echo "Kestrin: frames folder is $frames"
# Qt wants a private runtime folder; root shells often have none.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  export XDG_RUNTIME_DIR="/tmp/runtime-$(id -u)"
  mkdir -p "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: starting on a virtual display (Xvfb)."
  exec xvfb-run -a -s "-screen 0 1280x800x24" "$binary"
fi
exec "$binary"
