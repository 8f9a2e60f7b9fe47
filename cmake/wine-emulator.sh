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
set -e
: "${WINEDEBUG:=-all}"
: "${WINEDLLOVERRIDES:=mscoree,mshtml=}"
export WINEDEBUG WINEDLLOVERRIDES
exec wine "$@"
