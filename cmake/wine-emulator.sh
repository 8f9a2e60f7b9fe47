#!/bin/sh
# Runs a Windows program built by the MinGW-w64 toolchain under Wine, without
# a display and without Wine's diagnostics: the emulator of
# cmake/mingw-w64-x86_64.cmake, so CTest runs the Windows tests through it.
#
#   cmake/wine-emulator.sh PROGRAM.exe [ARG...]
#
# WINEPREFIX chooses the Wine prefix (scripts/windows.sh uses
# build-windows/wine); when unset, Wine's default (~/.wine) is used and
# created on first use. WINEDEBUG defaults to -all. Wine Mono and Gecko are
# never offered: the tests need neither.
#
# With a persistent server (wineserver -p), start Wine's background programs
# first, detached from any output (wine cmd /c exit </dev/null >/dev/null
# 2>&1), as scripts/windows.sh does: started by a program run here, they
# would inherit its output and keep it open, and whoever reads that output
# (CTest, gtest_discover_tests) would wait for them until its timeout.
#
# Under the load of a full CI run Wine now and then fails to start a program
# at all: it ends at once with a non-zero status, printing nothing. A run
# that ends so (no byte on either output) is tried again, three times at
# most; every program here prints something when it fails on its own
# account (a test, the list of tests CTest asks for). The outputs are held
# in files until the run ends, then passed on.
set -e
: "${WINEDEBUG:=-all}"
: "${WINEDLLOVERRIDES:=mscoree,mshtml=;winemenubuilder.exe=d}"
export WINEDEBUG WINEDLLOVERRIDES

held=$(mktemp -d)
trap 'rm -rf "$held"' EXIT
attempt=1
while :; do
  status=0
  wine "$@" >"$held/out" 2>"$held/err" </dev/null || status=$?
  if [ "$status" -eq 0 ] || [ -s "$held/out" ] || [ -s "$held/err" ] || [ "$attempt" -ge 3 ]; then
    cat "$held/out"
    cat "$held/err" >&2
    exit "$status"
  fi
  echo "wine-emulator.sh: $1 ended at once without a word (status $status); trying again" >&2
  attempt=$((attempt + 1))
done
