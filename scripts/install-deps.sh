#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages Kestrin needs to build, run and test, only
# those that are missing. Safe to run again and again.
set -euo pipefail

packages=(
  build-essential cmake g++ pkg-config
  qt6-base-dev qt6-multimedia-dev libpulse-dev qt6-tools-dev qt6-l10n-tools
  libgtest-dev libgmock-dev libbenchmark-dev libstb-dev
  fonts-ipafont-gothic
  xvfb xauth x11-utils xdotool imagemagick
  pulseaudio pulseaudio-utils
  clang libclang-rt-14-dev clang-format clang-tidy
  libgif-dev libwebp-dev libavcodec-dev libavformat-dev libswscale-dev libavutil-dev libswresample-dev
  libimagequant-dev libpng-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
  SUDO=sudo
else
  SUDO=
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
