#!/usr/bin/env bash
# Builds the Debian package from build/ (cpack -G DEB), checks it with
# lintian, installs it with apt-get and checks the installed desktop entry,
# AppStream metainfo and manual pages.
#
#   scripts/package.sh [BUILD_DIR]     (default build; must be built already)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

rm -f "$build"/mendora_*.deb
(cd "$build" && cpack -G DEB)
deb=$(realpath "$(ls "$build"/mendora_*.deb)")
echo "== package: $deb"
dpkg-deb --info "$deb" | sed -n '/Package:/,$p'

echo "== package: lintian"
# Errors fail the stage; warnings are shown.
lintian --fail-on error --tag-display-limit 0 --allow-root "$deb"

echo "== package: installing"
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "$deb"

echo "== package: checking the installed files"
for program in /usr/bin/mendora /usr/bin/mendora-cli; do
  [ -x "$program" ] || { echo "missing $program" >&2; exit 1; }
done
desktop-file-validate /usr/share/applications/mendora.desktop
appstreamcli validate --no-net /usr/share/metainfo/com.tarnwick.Mendora.metainfo.xml
for page in mendora mendora-cli; do
  MANWIDTH=80 man -l "/usr/share/man/man1/$page.1.gz" >/dev/null
  man --warnings -l "/usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null | { ! grep .; }
done
[ -f /usr/share/mime/packages/mendora.xml ]
[ -f /usr/share/icons/hicolor/scalable/apps/mendora.svg ]
# The MIME database knows the raw types once the triggers have run.
grep -q 'image/x-zef-raw' /usr/share/mime/types
mendora --version
echo "== package: passed"
