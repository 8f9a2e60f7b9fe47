#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer (no
# recovery: the first report ends the program) in build/sanitize and runs the
# whole test suite there, the window's tests and the corpus replays included.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/sanitize
echo "== sanitize: configuring $build (ASan + UBSan)"
cmake -S . -B "$build" -DMENDORA_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
echo "== sanitize: building"
cmake --build "$build" -j"$(nproc)" >/dev/null
echo "== sanitize: running every test"
cd "$build"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)"
echo "== sanitize: all tests passed under ASan + UBSan"
