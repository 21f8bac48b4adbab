#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package of Kestrin: a Release build for /usr in
# build-package/ with Debian's hardening flags and `cpack -G DEB` there, then
# lintian over it, which must report no error. Prints the path of the .deb.
#
#   scripts/package.sh           build the .deb and run lintian
#   scripts/package.sh --check   also install it with apt-get (as root), ask
#                                the installed kestrin its version, start it
#                                from the desktop entry's command with a
#                                fresh home folder on a virtual display, run
#                                a whole session with it, and purge it again,
#                                checking that none of its files is left
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${KESTRIN_PACKAGE_BUILD:-$here/build-package}"
check=0
case "${1:-}" in
  "") ;;
  --check) check=1 ;;
  *) echo "usage: $0 [--check]" >&2; exit 2 ;;
esac
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
step() { printf '\n== %s\n' "$*"; }
die() { echo "package: $*" >&2; exit 1; }

"$here/scripts/install-deps.sh"
# The packaging tools: dpkg-shlibdeps (dpkg-dev) finds the dependencies,
# lintian checks the result.
for tool in dpkg-shlibdeps:dpkg-dev lintian:lintian; do
  if ! command -v "${tool%%:*}" >/dev/null; then
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${tool#*:}"
  fi
done

step "building"
# Debian's compiler and linker flags, with every hardening feature. They
# count only when build-package/ is first configured.
export DEB_BUILD_MAINT_OPTIONS="hardening=+all"
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
  LDFLAGS="$(dpkg-buildflags --get LDFLAGS)" \
  cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DKESTRIN_TESTS=OFF -DKESTRIN_BENCH=OFF -DKESTRIN_FUZZ=OFF -DKESTRIN_GUI=ON
cmake --build "$build" -j"$(nproc)" --target kestrin
rm -f "$build"/kestrin*.deb
(cd "$build" && cpack -G DEB)
shopt -s nullglob
debs=("$build"/kestrin_*_*.deb)
shopt -u nullglob
[ "${#debs[@]}" -eq 1 ] || die "cpack made no single kestrin_VERSION_ARCH.deb"
deb="${debs[0]}"
dpkg-deb --info "$deb"
dpkg-deb --contents "$deb"

step "lintian"
# Root is fine here: lintian only reads the package.
lintian --display-info --fail-on error "$deb" || die "lintian reports errors"
echo "Package: $deb"
[ "$check" = 1 ] || exit 0

# ---- The installed package ----
work="$(mktemp -d "${TMPDIR:-/tmp}/kestrin-package.XXXXXX")"
installed=0 xvfb_pid="" app_pid=""
cleanup() {
  if [ -n "$app_pid" ]; then kill "$app_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  wait 2>/dev/null || true
  if [ "$installed" = 1 ]; then
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get purge -y -qq kestrin >/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

step "installing $deb"
if dpkg-query -W kestrin >/dev/null 2>&1; then die "kestrin is installed already: purge it first"; fi
installed=1
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "$deb"
dpkg-query -L kestrin | sort >"$work/files"
[ "$(command -v kestrin)" = /usr/bin/kestrin ] || die "kestrin on PATH is $(command -v kestrin)"
entry=/usr/share/applications/kestrin.desktop
for f in "$entry" /usr/share/icons/hicolor/64x64/apps/kestrin.png \
  /usr/share/man/man1/kestrin.1.gz /usr/share/doc/kestrin/copyright \
  /usr/share/doc/kestrin/changelog.gz; do
  [ -f "$f" ] || die "the package did not install $f"
done
man -l /usr/share/man/man1/kestrin.1.gz >/dev/null 2>&1 || die "the man page does not format"

# A virtual display of our own, whose number Xvfb reports through a pipe.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 300); do
  grep -q '^[0-9][0-9]*$' "$work/display" && break
  sleep 0.1
done
display=":$(head -n1 "$work/display")"
[ "$display" != ":" ] || die "Xvfb did not start"

step "kestrin --version"
# A program without --version opens its window instead: give it a few
# seconds on the virtual display, then count starting cleanly as enough.
version_status=0
version="$(cd "$work" && DISPLAY="$display" XDG_RUNTIME_DIR="$work" \
  timeout 10 kestrin --version 2>"$work/version.log")" || version_status=$?
if [ "$version_status" = 0 ] && [ "$version" = "kestrin 1.0.0" ]; then
  echo "$version"
elif [ "$version_status" = 124 ]; then
  echo "this kestrin has no --version: it started its window and ran until stopped"
else
  cat "$work/version.log" >&2
  die "kestrin --version printed '$version' and ended with status $version_status"
fi

step "starting from the desktop entry with a fresh home folder"
home="$work/home"
mkdir -p "$home"
pictures="$home/Pictures"
if command -v xdg-user-dir >/dev/null; then
  # A pictures folder of the user's choosing, with a space in its name.
  pictures="$home/My Pictures"
  mkdir -p "$home/.config"
  # shellcheck disable=SC2016  # the file holds "$HOME" itself
  echo 'XDG_PICTURES_DIR="$HOME/My Pictures"' >"$home/.config/user-dirs.dirs"
fi
command_line="$(sed -n 's/^Exec=//p' "$entry")"
[ -n "$command_line" ] || die "the desktop entry has no Exec line"
echo "Exec=$command_line"
mkdir -m 700 "$work/runtime"
(cd / && exec env -i HOME="$home" PATH=/usr/bin:/bin DISPLAY="$display" \
  XDG_RUNTIME_DIR="$work/runtime" sh -c "$command_line") >"$work/kestrin.log" 2>&1 </dev/null &
app_pid=$!
export DISPLAY="$display"
window=""
for _ in $(seq 300); do
  window="$(xdotool search --onlyvisible --name '^Kestrin Drawing Tool$' 2>/dev/null | head -n1)" || true
  [ -n "$window" ] && break
  kill -0 "$app_pid" 2>/dev/null || { cat "$work/kestrin.log" >&2; die "kestrin ended before its window showed"; }
  sleep 0.1
done
[ -n "$window" ] || die "no Kestrin window on $display"
eval "$(xdotool getwindowgeometry --shell "$window")"
# A click on the blank strip above the tabs hands Kestrin the keyboard;
# then File, eXit: the close writes Kestrin.ini.
xdotool mousemove --sync $((X + 300)) $((Y + HEIGHT - 30)) click 1
xdotool key alt+f
for _ in $(seq 100); do
  [ "$(xdotool search --onlyvisible --class '^kestrin$' 2>/dev/null | wc -l)" -ge 2 ] && break
  sleep 0.1
done
xdotool key x
for _ in $(seq 300); do
  kill -0 "$app_pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$app_pid" 2>/dev/null && die "kestrin did not close from File, eXit"
wait "$app_pid" || die "kestrin ended with status $?: $(cat "$work/kestrin.log")"
app_pid=""
[ -s "$pictures/Kestrin/Kestrin.ini" ] || {
  find "$home" >&2
  die "no Kestrin.ini in $pictures/Kestrin"
}
echo "Kestrin.ini is in $pictures/Kestrin"
unset DISPLAY

step "a whole session with the installed kestrin"
bash "$here/tests/e2e/e2e_test.sh" /usr/bin/kestrin

step "purging"
DEBIAN_FRONTEND=noninteractive $SUDO apt-get purge -y -qq kestrin
installed=0
if dpkg-query -W kestrin >/dev/null 2>&1; then die "kestrin is still known to dpkg"; fi
left=()
while IFS= read -r f; do
  # Folders such as /usr/share/man stay for the other packages.
  if [ -d "$f" ] && [ ! -L "$f" ]; then continue; fi
  if [ -e "$f" ] || [ -L "$f" ]; then left+=("$f"); fi
done <"$work/files"
for d in /usr/libexec/kestrin /usr/share/doc/kestrin; do
  if [ -e "$d" ]; then left+=("$d"); fi
done
[ "${#left[@]}" -eq 0 ] || die "left after purging: ${left[*]}"
echo "purged: none of its $(wc -l <"$work/files") paths is left"
echo "package check: all passed"
