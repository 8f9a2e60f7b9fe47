#!/bin/sh
# mendora-screenshots PREFIX FILE...: runs one batch over the sample files
# and saves the empty window, the batch under way, the batch ended and the
# About box.
#   ScreenshotsTool.sh SCREENSHOTS_TOOL SAMPLES_TOOL
set -eu
tool=$1
samples_tool=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$samples_tool" "$work/files" >/dev/null
mkdir "$work/config"
fail() { echo "FAIL: $*" >&2; exit 1; }
XDG_CONFIG_HOME="$work/config" "$tool" "$work/shot-" $(find "$work/files" -type f | LC_ALL=C sort)
for picture in window running finished about; do
  [ -s "$work/shot-$picture.png" ] || fail "no picture $picture"
done
logs=$(find "$work/files" -maxdepth 1 -name 'Mendora_*.log' | wc -l)
[ "$logs" -eq 1 ] || fail "expected one run log, found $logs"
echo "ok"
