#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The desktop entry's launcher picks the frames folder: "Kestrin" in the
# pictures folder that xdg-user-dir names, ~/Pictures when it names none or
# is missing, made when missing, and the home folder when it cannot be made.
# Each case runs the launcher with a fake HOME (with a space in it), a PATH
# holding only mkdir and, as the case says, a fake xdg-user-dir, and a fake
# program that reports the folder it was started in and its arguments.
#   launcher_test.sh packaging/kestrin-desktop.in
set -euo pipefail
template="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

launcher="$work/kestrin-desktop"
program="$work/fake-kestrin"
sed "s|@KESTRIN_PROGRAM@|$program|" "$template" >"$launcher"
cat >"$program" <<'FAKE'
#!/bin/sh
{ pwd; printf '[%s]' "$@"; } >"$REPORT"
FAKE
chmod +x "$launcher" "$program"

failures=0
fail() { echo "FAIL [$1]: $2" >&2; failures=$((failures + 1)); }

# run_case NAME XDG EXPECTED [SETUP]
#   XDG: "none" (no xdg-user-dir on PATH), "fail" (it exits 1 without an
#   answer) or the folder it answers; "HOME" in XDG, EXPECTED and SETUP
#   stands for the fake home folder.
run_case() {
  local name="$1" xdg="$2" expected="$3" setup="${4:-}"
  local root="$work/$name"
  local home="$root/a home" bin="$root/bin"
  mkdir -p "$home" "$bin"
  ln -s "$(command -v mkdir)" "$bin/mkdir"
  xdg="${xdg//HOME/$home}" expected="${expected//HOME/$home}"
  case "$xdg" in
    none) ;;
    fail) printf '#!/bin/sh\nexit 1\n' >"$bin/xdg-user-dir" ;;
    *) # shellcheck disable=SC2016  # "$1" belongs to the fake's own script
      printf '#!/bin/sh\n[ "$1" = PICTURES ] && printf "%%s\\n" "%s"\n' "$xdg" >"$bin/xdg-user-dir" ;;
  esac
  [ -e "$bin/xdg-user-dir" ] && chmod +x "$bin/xdg-user-dir"
  if [ -n "$setup" ]; then (cd "$home" && HOME="$home" bash -c "$setup"); fi

  local report="$root/report" log="$root/stderr"
  if ! (cd / && env -i HOME="$home" PATH="$bin" REPORT="$report" /bin/sh "$launcher" \
      -platform offscreen "two words" 2>"$log"); then
    fail "$name" "the launcher failed: $(cat "$log")"
    return
  fi
  [ -f "$report" ] || { fail "$name" "the program was not started"; return; }
  local folder args
  folder="$(sed -n 1p "$report")" args="$(sed -n 2p "$report")"
  [ "$folder" = "$expected" ] || fail "$name" "started in '$folder', expected '$expected'"
  [ "$args" = "[-platform][offscreen][two words]" ] || fail "$name" "arguments were '$args'"
  if [ "$expected" != "$home" ] && [ -s "$log" ]; then fail "$name" "said: $(cat "$log")"; fi
}

# name                  xdg-user-dir answers    started in
run_case named-folder   "HOME/My Pictures"      "HOME/My Pictures/Kestrin"
run_case outside-home   "$work/shared pics"     "$work/shared pics/Kestrin"
run_case names-home     "HOME"                  "HOME/Pictures/Kestrin"
run_case no-xdg         none                    "HOME/Pictures/Kestrin"
run_case xdg-fails      fail                    "HOME/Pictures/Kestrin"
run_case exists         none                    "HOME/Pictures/Kestrin" \
  'mkdir -p Pictures/Kestrin && echo keep >Pictures/Kestrin/000.bmp'
run_case cannot-make    none                    "HOME" 'echo not a folder >Pictures'

# A folder that was there keeps what it held.
[ "$(cat "$work/exists/a home/Pictures/Kestrin/000.bmp")" = keep ] ||
  fail exists "the frames folder lost its file"
grep -q "cannot use" "$work/cannot-make/stderr" || fail cannot-make "no word on standard error"

[ "$failures" -eq 0 ] || exit 1
echo "launcher: all cases pass"
