#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package of Kestrin: a Release build in build-package/ and
# `cpack -G DEB` there. Prints the path of the .deb at the end.
#
#   scripts/package.sh           build the .deb
#   scripts/package.sh --check   build it, install it with apt-get (as root),
#                                and start the installed kestrin on a virtual
#                                display: open, close, then a whole session
#                                (tests/e2e/e2e_test.sh) with it
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${KESTRIN_PACKAGE_BUILD:-$here/build-package}"
check=0
case "${1:-}" in
  "") ;;
  --check) check=1 ;;
  *) echo "usage: $0 [--check]" >&2; exit 2 ;;
esac

"$here/scripts/install-deps.sh"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKESTRIN_TESTS=OFF \
  -DKESTRIN_BENCH=OFF -DKESTRIN_FUZZ=OFF -DKESTRIN_GUI=ON
cmake --build "$build" -j"$(nproc)" --target kestrin
rm -f "$build"/kestrin-*.deb
(cd "$build" && cpack -G DEB)
debs=("$build"/kestrin-*.deb)
if [ "${#debs[@]}" -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  echo "cpack made no single .deb" >&2
  exit 1
fi
deb="${debs[0]}"
dpkg-deb --info "$deb"
dpkg-deb --contents "$deb"
echo "Package: $deb"
[ "$check" = 1 ] || exit 0

echo "== installing $deb"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y "$deb"
installed="$(command -v kestrin)"
[ "$installed" = /usr/bin/kestrin ] || { echo "kestrin on PATH is $installed, not /usr/bin/kestrin" >&2; exit 1; }
for f in /usr/share/applications/kestrin.desktop /usr/share/icons/hicolor/64x64/apps/kestrin.png; do
  [ -f "$f" ] || { echo "the package did not install $f" >&2; exit 1; }
done

echo "== starting the installed kestrin under xvfb-run"
folder="$(mktemp -d)"
trap 'rm -rf "$folder"' EXIT
(
  cd "$folder"
  # shellcheck disable=SC2016  # the inner script expands its own variables
  env -u DISPLAY -u WAYLAND_DISPLAY timeout 90 xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
    set -eu
    kestrin >kestrin.log 2>&1 </dev/null &
    pid=$!
    window="$(timeout 30 xdotool search --sync --onlyvisible --name "^Kestrin Drawing Tool$" | head -n1)"
    eval "$(xdotool getwindowgeometry --shell "$window")"
    # A click on the blank strip above the tabs hands Kestrin the keyboard;
    # then File, eXit.
    xdotool mousemove --sync $((X + 300)) $((Y + HEIGHT - 30)) click 1
    xdotool key alt+f
    until [ "$(xdotool search --onlyvisible --class "^kestrin$" | wc -l)" -ge 2 ]; do sleep 0.1; done
    xdotool key x
    wait "$pid"
  '
)
[ -s "$folder/Kestrin.ini" ] || { echo "the installed kestrin wrote no Kestrin.ini" >&2; exit 1; }
echo "started, showed its window and closed cleanly"

echo "== a whole session with the installed kestrin"
bash "$here/tests/e2e/e2e_test.sh" /usr/bin/kestrin
