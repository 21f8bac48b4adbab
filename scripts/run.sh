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
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: starting on a virtual display (Xvfb)."
  exec xvfb-run -a -s "-screen 0 1280x800x24" "$binary"
fi
exec "$binary"
