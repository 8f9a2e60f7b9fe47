#!/bin/sh
# mendora --version and --help: each prints and exits at once, with no
# window, no batch and nothing written in the working folder; an unknown
# option is refused with status 2.
#   VersionAndHelp.sh MENDORA
set -eu
mendora=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }
export XDG_CONFIG_HOME="$work/.config-unused"
out=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$mendora" --version) ||
  fail "--version failed"
[ "$out" = "Mendora 1.0.00.07060" ] || fail "--version printed '$out'"
out=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$mendora" --help) || fail "--help failed"
echo "$out" | grep -q -- '--version' || fail "--help does not list --version"
[ "$(echo "$out" | head -n 1)" = "Usage: $(basename "$mendora") [options] [FILE...]" ] ||
  fail "--help's usage line: $(echo "$out" | head -n 1)"
status=0
QT_QPA_PLATFORM=offscreen "$mendora" --bogus 2>/dev/null || status=$?
[ "$status" -eq 2 ] || fail "--bogus ended with $status, not 2"
[ -z "$(ls -A "$work")" ] || fail "files were written: $(ls -A "$work")"
# A write past a limit on file sizes fails as a write; the signal the system
# sends for it (SIGXFSZ) never ends the window.
status=0
(ulimit -f 0 && env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$mendora" --version \
  >"$work/limited") || status=$?
[ "$status" -eq 0 ] || fail "--version under ulimit -f 0 ended with $status"
echo "ok"
