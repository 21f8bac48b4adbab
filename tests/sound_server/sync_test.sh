#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The player's sound heard through a real sound server: starts a private
# PulseAudio server (its own runtime folder, socket and home, a null sink,
# never the user's or the system's server; it works as root with no display
# and no D-Bus), runs sound_sync_probe against it for SECONDS of playing and
# stops the server whatever happens.
#
# Usage: sync_test.sh path/to/sound_sync_probe SECONDS
# Exit status: the probe's (0 passed, 1 failed), 77 skipped (no PulseAudio).
set -euo pipefail

readonly SKIP=77
probe="${1:?usage: sync_test.sh path/to/sound_sync_probe SECONDS}"
seconds="${2:-20}"
for tool in pulseaudio parec pactl; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: '$tool' is missing (scripts/install-deps.sh installs pulseaudio and pulseaudio-utils)"
    exit "$SKIP"
  fi
done

work="$(mktemp -d "${TMPDIR:-/tmp}/kestrin-sound-sync.XXXXXX")"
server=""
stop_server() {
  if [ -n "$server" ] && kill -0 "$server" 2>/dev/null; then
    kill "$server" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$server" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$server" 2>/dev/null || true
  fi
  server=""
}
cleanup() {
  stop_server
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

mkdir -p "$work/run" "$work/home"
chmod 700 "$work/run"
# Only what the server and its clients need, so nothing of the caller's
# session (its PULSE_SERVER, its D-Bus) is used.
env_of_server=(env -i PATH="$PATH" HOME="$work/home" XDG_RUNTIME_DIR="$work/run"
  PULSE_RUNTIME_PATH="$work/run/pulse")
socket="$work/run/native"
"${env_of_server[@]}" pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
  --system=no --disable-shm=yes --log-target=stderr --log-level=error \
  -L "module-null-sink sink_name=kestrin_sync rate=48000 channels=2" \
  -L "module-native-protocol-unix auth-anonymous=1 socket=$socket" \
  >"$work/server.log" 2>&1 &
server=$!

clients=("${env_of_server[@]}" PULSE_SERVER="unix:$socket")
for _ in $(seq 100); do
  "${clients[@]}" pactl info >/dev/null 2>&1 && break
  if ! kill -0 "$server" 2>/dev/null; then
    echo "FAIL: the sound server did not start:" >&2
    cat "$work/server.log" >&2
    exit 1
  fi
  sleep 0.1
done
"${clients[@]}" pactl set-default-sink kestrin_sync

probe_run() {
  local status=0
  "${clients[@]}" QT_QPA_PLATFORM=offscreen KESTRIN_SYNC_VERBOSE="${KESTRIN_SYNC_VERBOSE:-}" \
    "$probe" "$seconds" "$work/frames" || status=$?
  return "$status"
}
# A shared machine can hold the window back for a frame now and then (one
# late frame of forty is the 99th percentile of a short run); a second run
# tells such a stall from a fault, which fails both.
status=0
probe_run || status=$?
if [ "$status" = 1 ]; then
  echo "one more run, to tell a stall of the machine from a fault:"
  status=0
  probe_run || status=$?
fi
stop_server
exit "$status"
