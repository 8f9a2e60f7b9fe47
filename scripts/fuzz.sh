#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan + UBSan) in build/fuzz and runs
# each of them for a bounded time, two at a time. Fails on any finding.
#
#   scripts/fuzz.sh [SECONDS_PER_TARGET] [TARGET...]
#
# SECONDS_PER_TARGET defaults to 60; TARGET names as in fuzz/CMakeLists.txt
# (probe, level1_parse, level2_parse, rebuild_level1, rebuild_level2,
# thumbnail_jpeg, picture), all by default. FUZZ_JOBS sets how many run at once (2).
# FUZZ_KEEP_GOING=1 runs each target in libFuzzer's fork mode, which goes on
# after a finding and collects all of them (for long runs).
# Each target grows a working corpus in build/fuzz/corpus/<target>, seeded
# from fuzz/corpus/<target>; crashes land in build/fuzz/artifacts/<target>.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(probe level1_parse level2_parse rebuild_level1 rebuild_level2 thumbnail_jpeg picture)
fi
jobs="${FUZZ_JOBS:-2}"
build=build/fuzz

echo "== fuzz: configuring and building the libFuzzer targets in $build (clang)"
CC=clang CXX=clang++ cmake -S . -B "$build" -DMENDORA_FUZZ=ON -DBUILD_TESTING=OFF \
  -DMENDORA_BUILD_SHELL=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null

run_one() {
  local target="$1" seconds="$2" build="$3"
  local corpus="$build/corpus/$target" artifacts="$build/artifacts/$target/"
  local log="$build/logs/$target.log"
  rm -rf "$artifacts"
  mkdir -p "$corpus" "$artifacts" "$(dirname "$log")"
  cp -n fuzz/corpus/"$target"/* "$corpus"/ 2>/dev/null || true
  echo "== fuzz: $target for ${seconds}s (log $log)"
  # libFuzzer ends a timed run with _Exit, so the target cannot clean up its
  # workspace; this folder holds it and goes when the run is over.
  local tmp
  tmp=$(mktemp -d /dev/shm/mendora-fuzz-"$target".XXXXXX 2>/dev/null || mktemp -d)
  local status=0 mode=()
  if [ "${FUZZ_KEEP_GOING:-0}" = 1 ]; then
    mode=(-fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
  fi
  # -close_fd_mask=2 keeps the JPEG library's warnings out of the log;
  # libFuzzer and the sanitizers still report through their own copy of it.
  MENDORA_FUZZ_TMPDIR="$tmp" "$build/fuzzers/fuzz_$target" "$corpus" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -max_len=65536 -close_fd_mask=2 -print_final_stats=1 \
    -artifact_prefix="$artifacts" "${mode[@]}" >"$log" 2>&1 || status=$?
  rm -rf "$tmp"
  local runs execs_per_sec corp
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  execs_per_sec=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  if [ -z "$runs" ]; then  # fork mode: the last status line "#N: cov: ... exec/s: E ..."
    runs=$(sed -n 's/^#\([0-9]*\): cov:.*/\1/p' "$log" | tail -1)
    execs_per_sec=$(sed -n 's/^#[0-9]*: cov:.* exec\/s:\{0,1\} *\([0-9]*\).*/\1/p' "$log" | tail -1)
  fi
  corp=$(find "$corpus" -type f | wc -l)
  if [ "$status" -ne 0 ] || [ -n "$(ls -A "$artifacts")" ]; then
    echo "== fuzz: $target FAILED (status $status): see $log and $artifacts"
    grep -E "ERROR|SUMMARY|runtime error|check failed|Test unit written" "$log" | head -20 || true
    return 1
  fi
  echo "== fuzz: $target ok: ${seconds}s, ${runs:-?} executions (${execs_per_sec:-?}/s), corpus $corp files"
}
export -f run_one

printf '%s\n' "${targets[@]}" |
  xargs -P "$jobs" -I{} bash -c 'run_one "$@"' _ {} "$seconds" "$build"
echo "== fuzz: all targets ran ${seconds}s without a finding"
