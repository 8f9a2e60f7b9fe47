#!/usr/bin/env bash
# Repair speed and memory against a plain copy of the same file.
#
#   bench/run.sh [BUILD_DIR] [WORK_DIR]
#
# Generates a level-1 ZEF of about 80 MB, a level-1 ZEM of about 300 MB and a
# level-2 ZEF of about 300 MB (mostly raw data), then for each file times, in
# the same run and folder, `cp` of the file and `mendora-cli` repairing it
# (best of three runs each), and reports the ratio and the peak resident
# memory of the repair. The repair syncs its output to disk before it reports
# success; the copy does not, so `cp` followed by `sync FILE` is reported too.
#
# Targets: repair within 1.25 x the time of cp; peak RSS under 32 MB.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
work=${2:-$(mktemp -d "${TMPDIR:-/tmp}/mendora-bench-XXXXXX")}
mkdir -p "$work"
cli="$build/mendora-cli"
samples="$build/mendora-samples"
[ -x "$cli" ] && [ -x "$samples" ] || { echo "build first: $cli, $samples" >&2; exit 2; }

"$samples" --bench "$work" >/dev/null
export XDG_CONFIG_HOME="$work/config"   # leave the user's counter alone

best_of_3() {  # prints "seconds peak_kb" of the fastest of three runs of "$@"
  local best="" best_mem=0
  for _ in 1 2 3; do
    "${pre_run[@]}"
    /usr/bin/time -o "$work/time.out" -f "%e %M" "$@" >/dev/null 2>&1 || true
    local out t m
    out=$(tail -n 1 "$work/time.out")
    t=${out% *}
    m=${out#* }
    if [ -z "$best" ] || awk "BEGIN{exit !($t < $best)}"; then best=$t; fi
    [ "$m" -gt "$best_mem" ] && best_mem=$m
  done
  echo "$best $best_mem"
}

printf "%-20s %5s %7s %10s %9s %9s %14s %8s\n" file MB cp_s cp+sync_s repair_s "x cp" "x cp+sync" peak_MB
status=0
for f in "$work"/bench-*.z*; do
  name=$(basename "$f")
  stem=${name%.*}; ext=${name##*.}
  copy="$work/copy-$name"
  out="$work/${stem}_recovered.$ext"
  pre_run=(rm -f "$copy" "$out" "$work"/Mendora_*.log)
  read -r cp_t _ < <(best_of_3 cp "$f" "$copy")
  read -r cps_t _ < <(best_of_3 sh -c 'cp "$1" "$2" && sync "$2"' sh "$f" "$copy")
  read -r rp_t rp_mem < <(best_of_3 "$cli" "$f")
  size_mb=$(( $(stat -c %s "$f") / 1048576 ))
  ratio=$(awk "BEGIN{printf \"%.2f\", $rp_t / ($cp_t > 0 ? $cp_t : 0.01)}")
  ratio_sync=$(awk "BEGIN{printf \"%.2f\", $rp_t / ($cps_t > 0 ? $cps_t : 0.01)}")
  printf "%-20s %5d %7.2f %10.2f %9.2f %9s %14s %8.1f\n" "$name" "$size_mb" "$cp_t" "$cps_t" "$rp_t" \
    "$ratio" "$ratio_sync" "$(awk "BEGIN{print $rp_mem/1024}")"
  awk "BEGIN{exit !($rp_mem > 32768)}" && { echo "  peak memory over 32 MB" >&2; status=1; }
done
"${pre_run[@]}"
[ -z "${2:-}" ] && rm -rf "$work"
exit $status
