#!/bin/sh
# Saves pictures of the window for the README: the empty window, a batch
# under way with its progress, a finished batch with a failure, and the About
# box, in English and in Japanese, into docs/screenshots/.
#
#   shell/screenshots.sh BUILD_DIR [FILE...]
#
# BUILD_DIR is a finished build with the tests (this script builds nothing).
# The batch runs on copies of the FILEs given, or else on sample files
# written by mendora-samples (tools/) plus one file that cannot be opened;
# the copies live in a temporary folder, so no repaired copy or run log lands
# beside the originals. The window runs under Xvfb; the tool
# mendora-screenshots (shell/Screenshots.cpp) saves the pictures itself with
# Qt's own rendering, so no screen-capture tool is needed. Fonts with Japanese glyphs (fonts-noto-cjk) and Xvfb are
# installed with apt-get when missing.
set -eu

if [ $# -lt 1 ]; then
  echo "usage: $0 BUILD_DIR [FILE...]" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
shift
repo=$(cd "$(dirname "$0")/.." && pwd)
out="$repo/docs/screenshots"

if [ ! -x "$build/mendora-screenshots" ]; then
  echo "$0: $build/mendora-screenshots not found; build the project with its tests first" >&2
  exit 1
fi

install_packages() {
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get install -y --no-install-recommends "$@"
}
command -v xvfb-run >/dev/null 2>&1 || install_packages xvfb xauth
fc-list :lang=ja 2>/dev/null | grep -q . || install_packages fonts-noto-cjk

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
mkdir -p "$out" "$work/config"

for language in en ja; do
  case $language in
    en) locale=C.UTF-8 ;;
    ja) locale=ja_JP.UTF-8 ;;
  esac
  samples="$work/$language"
  mkdir -p "$samples"
  if [ $# -gt 0 ]; then
    cp -- "$@" "$samples/"
  elif [ -x "$build/mendora-samples" ]; then
    "$build/mendora-samples" "$samples" >/dev/null
    # A damaged file cut short: the finished batch shows a failure.
    head -c 600 "$samples/damaged-level1.zef" >"$samples/cut-short.zef"
  else
    echo "$0: no FILE given and no mendora-samples in $build (configure with tests)" >&2
    exit 1
  fi
  # The files in a fixed order, as a drop would list them.
  files=$(find "$samples" -maxdepth 1 -type f | LC_ALL=C sort)
  # shellcheck disable=SC2086  # the sample names hold no blanks
  env -u LC_ALL -u LC_MESSAGES LANG="$locale" XDG_CONFIG_HOME="$work/config" \
    QT_QPA_PLATFORM=xcb \
    xvfb-run -a -s "-screen 0 1280x1024x24" "$build/mendora-screenshots" "$out/$language-" $files
  echo "saved $out/$language-{window,running,finished,about}.png"
done
