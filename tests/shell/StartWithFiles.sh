#!/bin/sh
# mendora FILE... : the window opens and runs one batch on the files at once.
# The files are named relative to the working directory, as a terminal user
# types them; the run log must land beside the first one. The program's
# picture mode (MENDORA_SCREENSHOT) ends it once the batch is done.
#   StartWithFiles.sh MENDORA SAMPLES_TOOL
set -eu
mendora=$1
samples_tool=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$samples_tool" "$work/files" >/dev/null
mkdir "$work/config"
cd "$work/files"
QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$work/config" MENDORA_SCREENSHOT="$work/shot-" \
  "$mendora" sound.zef preview.jpg
fail() { echo "FAIL: $*" >&2; exit 1; }
logs=$(find "$work/files" -maxdepth 1 -name 'Mendora_*.log' | wc -l)
[ "$logs" -eq 1 ] || fail "expected one run log beside the first file, found $logs"
log=$(find "$work/files" -maxdepth 1 -name 'Mendora_*.log')
grep -q 'sound.zef' "$log" || fail "the run log does not name the first file"
grep -q 'preview.jpg' "$log" || fail "the run log does not name the second file"
[ -s "$work/shot-window.png" ] || fail "no picture of the window"
[ -s "$work/shot-about.png" ] || fail "no picture of the About box"
echo "ok"
