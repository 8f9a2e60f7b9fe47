#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test; then the
# Debian package built from build/, checked with lintian, installed and its
# installed files validated; then the same test suite built with ASan +
# UBSan (build/sanitize), then a bounded run
# of every fuzz target (build/fuzz, clang), then the Windows build
# (scripts/windows.sh: cross-built with MinGW-w64, its tests run under Wine,
# mendora-cli.exe compared with the Linux build, the zip and the installer,
# installed, upgraded and uninstalled under Wine). Any failure or
# finding fails it.
#
# FUZZ_SECONDS sets the run of each fuzz target (60); 0 leaves fuzzing out.
# WINDOWS=0 leaves the Windows build out.
set -euo pipefail
cd "$(dirname "$0")/.."

echo "== deps: installing what is missing"
scripts/install-deps.sh
echo "== build: configuring and building build/ (GCC, RelWithDebInfo)"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMENDORA_WERROR=ON
cmake --build build -j"$(nproc)"
echo "== test: running every test in build/"
(cd build && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)")

echo "== package: the Debian package, built, checked and installed"
scripts/package.sh build

scripts/sanitize.sh

seconds="${FUZZ_SECONDS:-60}"
if [ "$seconds" != 0 ]; then
  scripts/fuzz.sh "$seconds"
fi

if [ "${WINDOWS:-1}" != 0 ]; then
  echo "== windows: the Windows build, tested under Wine (scripts/windows.sh)"
  WINEDEBUG=-all scripts/windows.sh
fi
echo "== all stages passed"
