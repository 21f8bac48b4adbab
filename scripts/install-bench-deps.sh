#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the tools the benchmarks compare Kestrin with (ImageMagick,
# gifsicle, FFmpeg's command line) and what the pointer's latency is measured
# with (an X server, XTEST), only those that are missing. Not needed to
# build, run or test.
set -euo pipefail

packages=(imagemagick gifsicle ffmpeg xvfb libxtst-dev)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
SUDO=
[ "$(id -u)" -ne 0 ] && SUDO=sudo
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
