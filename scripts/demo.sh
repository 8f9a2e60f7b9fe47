#!/usr/bin/env bash
# Installs what is needed, builds Mendora, writes the sample files into
# build/samples, checks them (nothing written) and repairs them with
# mendora-cli, as a drop of those files on the window would.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"

rm -rf build/samples
build/mendora-samples build/samples
echo
cd build/samples
echo "\$ mendora-cli --check ."
../mendora-cli --check . || true
echo
echo "\$ mendora-cli sound.zef damaged-level1.zef damaged-level2.zem preview.jpg"
status=0
../mendora-cli sound.zef damaged-level1.zef damaged-level2.zem preview.jpg || status=$?
echo
echo "exit status: $status"
echo "files in build/samples:"
ls -l
exit "$status"
