#!/bin/sh
# Saves pictures of mendora.exe's window for the README: the window after a
# batch over the README's samples, and the About box, in English and in
# Japanese, into docs/screenshots/windows-*.png.
#
#   win32/screenshots.sh [BUILD_DIR]
#
# BUILD_DIR is a finished Windows build with the tests (build-windows by
# default; this script builds nothing). The programs run under Wine on a
# virtual X server of their own (xvfb-run), with the Wine prefix of the
# build's tests; the samples live in a temporary folder. The tool
# mendora-win32-screenshots (win32/Screenshots.cpp) takes the pictures from
# the screen as BMP; win32/BmpToPng.py makes PNG files of them. Japanese
# needs fonts with its glyphs (fonts-noto-cjk).
set -eu

repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$repo/build-windows}" && pwd)
out="$repo/docs/screenshots"
tool="$build/mendora-win32-screenshots.exe"
if [ ! -f "$tool" ]; then
  echo "$0: $tool not found; build the Windows build with its tests first" >&2
  exit 1
fi
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$build"
fi
export WINEPREFIX="${WINEPREFIX:-$build/wine}" WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

work=$(mktemp -d /tmp/mendora.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out" "$work/card"
wine "$build/mendora-samples.exe" "$work/card" >/dev/null
for language in en ja; do
  rm -f "$work/card"/*_recovered.* "$work/card"/Mendora_*.log
  if [ "$language" = ja ]; then locale=ja_JP.UTF-8; else locale=C.UTF-8; fi
  LANG=$locale LC_ALL=$locale wine "$tool" "$language" "$work/$language" \
    "$(winepath -w "$work/card")"
  for picture in window about; do
    python3 "$repo/win32/BmpToPng.py" "$work/$language-$picture.bmp" \
      "$out/windows-$language-$picture.png"
  done
done
wineserver -k 2>/dev/null || true
echo "Saved: $(ls "$out"/windows-*.png | tr '\n' ' ')"
