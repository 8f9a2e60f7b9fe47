#!/usr/bin/env bash
# Repair speed and memory against a plain copy of the same file.
#
#   bench/run.sh [BUILD_DIR] [WORK_DIR]
#
# Generates a level-1 ZEF of about 80 MB, a level-1 ZEM of about 300 MB and a
# level-2 ZEF of about 300 MB (mostly raw data), then for each file times, in
# the same run and folder, `cp` of the file and `mendora-cli` repairing it
# (median of five runs each, the page cache written out before every run),
# and reports the ratio and the peak resident memory of the repair.
#
# The repair syncs its output to disk before it reports success, so that a
# card pulled after "Recovered." holds the whole file; plain `cp` returns while
# its data is still in memory. `cp` followed by `sync FILE` does the same work
# as the repair, and is the comparison the speed target is checked against.
#
# Targets: repair within 1.1 x the time of cp + sync; peak RSS under 32 MB.
#
# Then, on cards of small files (mendora-samples --card):
#   - mendora-cli --check over CHECK_FILES (5000) small sound files against
#     a bare C loop (bench/read_ifd0.c, built here with cc) that opens each
#     file, reads its header and IFD0 and closes it. Target: 2 x the loop.
#   - a folder of DAMAGED_FILES (300) damaged files repaired by naming the
#     folder against the same files named one by one. Target: no slower
#     (1.10 x, for the noise of the runs).
#   - a repair batch over SOUND_FILES (5000) sound files whose preview is of a
#     camera's real size, 1616 x 1080 (mendora-bench-repair, in process,
#     median of five batches). Nothing is repaired; it times what a batch
#     does to a sound file. Its target is against the same program built from
#     an earlier revision (run both builds' "mendora-bench-repair run" over
#     one folder): 1.5 x at most.
# LARGE=0 leaves the large files out (a quick run on a small scale, e.g.
# LARGE=0 CHECK_FILES=500 DAMAGED_FILES=30 SOUND_FILES=500 bench/run.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
work=${2:-$(mktemp -d "${TMPDIR:-/tmp}/mendora-bench-XXXXXX")}
mkdir -p "$work"
cli="$build/mendora-cli"
samples="$build/mendora-samples"
bench_repair="$build/mendora-bench-repair"
[ -x "$cli" ] && [ -x "$samples" ] && [ -x "$bench_repair" ] ||
  { echo "build first: $cli, $samples, $bench_repair" >&2; exit 2; }

large=${LARGE:-1}
check_files=${CHECK_FILES:-5000}
damaged_files=${DAMAGED_FILES:-300}
sound_files=${SOUND_FILES:-5000}
[ "$large" = 0 ] || "$samples" --bench "$work" >/dev/null
export XDG_CONFIG_HOME="$work/config"   # leave the user's counter alone

median_of_5() {  # prints "seconds peak_kb": median time, largest peak, of five runs of "$@"
  local times=() peak=0 start end m
  for _ in 1 2 3 4 5; do
    "${pre_run[@]}"
    sync  # nothing left over from the previous run for this one to write
    start=$(date +%s%N)
    /usr/bin/time -o "$work/time.out" -f "%M" "$@" >/dev/null 2>&1 || true
    end=$(date +%s%N)
    times+=("$(( (end - start) / 1000 ))")
    m=$(tail -n 1 "$work/time.out")
    [ "$m" -gt "$peak" ] && peak=$m
  done
  local median
  median=$(printf "%s\n" "${times[@]}" | sort -n | sed -n 3p)
  echo "$(awk "BEGIN{printf \"%.3f\", $median / 1e6}") $peak"
}

status=0
[ "$large" = 0 ] || printf "%-20s %5s %7s %10s %9s %6s %10s %8s\n" file MB cp_s cp+sync_s repair_s "x cp" "x cp+sync" peak_MB
for f in "$work"/bench-*.z*; do
  [ -e "$f" ] || continue
  name=$(basename "$f")
  stem=${name%.*}; ext=${name##*.}
  copy="$work/copy-$name"
  out="$work/${stem}_recovered.$ext"
  pre_run=(rm -f "$copy" "$out" "$work"/Mendora_*.log)
  read -r cp_t _ < <(median_of_5 cp "$f" "$copy")
  read -r cps_t _ < <(median_of_5 sh -c 'cp "$1" "$2" && sync "$2"' sh "$f" "$copy")
  read -r rp_t rp_mem < <(median_of_5 "$cli" "$f")
  size_mb=$(( $(stat -c %s "$f") / 1048576 ))
  ratio=$(awk "BEGIN{printf \"%.2f\", $rp_t / ($cp_t > 0 ? $cp_t : 0.01)}")
  ratio_sync=$(awk "BEGIN{printf \"%.2f\", $rp_t / ($cps_t > 0 ? $cps_t : 0.01)}")
  printf "%-20s %5d %7.3f %10.3f %9.3f %6s %10s %8.1f\n" "$name" "$size_mb" "$cp_t" "$cps_t" "$rp_t" \
    "$ratio" "$ratio_sync" "$(awk "BEGIN{print $rp_mem/1024}")"
  awk "BEGIN{exit !($rp_mem > 32768)}" && { echo "  ^ peak memory over 32 MB"; status=1; }
  awk "BEGIN{exit !($ratio_sync > 1.1)}" && { echo "  ^ repair over 1.1 x cp + sync"; status=1; }
done
"${pre_run[@]}"

# --check over a card of small sound files, against the bare loop.
sound_card="$work/card-sound"
"$samples" --card sound "$check_files" "$sound_card" >/dev/null
cc -O2 -o "$work/read_ifd0" bench/read_ifd0.c
pre_run=(true)
"$work/read_ifd0" "$sound_card" >/dev/null  # the same warm page cache for both
"$cli" --check --quiet "$sound_card" >/dev/null || { echo "--check did not find the card sound" >&2; status=1; }
read -r loop_t _ < <(median_of_5 "$work/read_ifd0" "$sound_card")
read -r check_t check_mem < <(median_of_5 "$cli" --check --quiet "$sound_card")
check_ratio=$(awk "BEGIN{printf \"%.2f\", $check_t / ($loop_t > 0 ? $loop_t : 0.001)}")
echo
printf "%-34s %7s %9s %7s %8s\n" "card" files loop_s check_s "x loop"
printf "%-34s %7d %9.3f %7.3f %8s\n" "--check, sound files" "$check_files" "$loop_t" "$check_t" "$check_ratio"
awk "BEGIN{exit !($check_ratio > 2.0)}" && { echo "  ^ --check over 2 x the bare loop"; status=1; }

# A folder of damaged files against the same files named one by one.
damaged_card="$work/card-damaged"
"$samples" --card damaged "$damaged_files" "$damaged_card" >/dev/null
mapfile -t damaged < <(find "$damaged_card" -name 'IMG_????.ZEF' | sort)
pre_run=(sh -c 'rm -f "$1"/*_recovered* "$1"/Mendora_*.log' sh "$damaged_card")
for warm_up in list folder; do  # one run of each first: the same disk state for both
  "${pre_run[@]}"
  if [ "$warm_up" = list ]; then "$cli" --quiet "${damaged[@]}" >/dev/null || true; else "$cli" --quiet "$damaged_card" >/dev/null || true; fi
done
read -r list_t _ < <(median_of_5 "$cli" --quiet "${damaged[@]}")
read -r folder_t folder_mem < <(median_of_5 "$cli" --quiet "$damaged_card")
folder_ratio=$(awk "BEGIN{printf \"%.2f\", $folder_t / ($list_t > 0 ? $list_t : 0.001)}")
printf "%-34s %7s %9s %8s %8s\n" "" files list_s folder_s "x list"
printf "%-34s %7d %9.3f %8.3f %8s\n" "repair, damaged files" "$damaged_files" "$list_t" "$folder_t" "$folder_ratio"
awk "BEGIN{exit !($folder_ratio > 1.10)}" && { echo "  ^ a folder slower than its list of files"; status=1; }
"${pre_run[@]}"

# A repair batch over sound files with a preview of real size.
real_card="$work/card-real"
"$bench_repair" make "$sound_files" "$real_card" >/dev/null
real_t=$("$bench_repair" run "$real_card" 5 | sed -n 's/^median: \([0-9.]*\) s$/\1/p') ||
  { echo "the repair batch did not find every file sound" >&2; status=1; }
printf "%-34s %7s %9s %10s\n" "" files batch_s "us a file"
printf "%-34s %7d %9.3f %10.1f\n" "repair, sound files (1616 x 1080)" "$sound_files" "${real_t:-0}" \
  "$(awk "BEGIN{print ${real_t:-0} * 1e6 / $sound_files}")"
rm -rf "$real_card"

[ -z "${2:-}" ] && rm -rf "$work"
exit $status
