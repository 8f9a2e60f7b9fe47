#!/bin/sh
# A real X11 drag onto mendora.exe under Wine, on the display the test
# stage gives (no Wine virtual desktop: drops would not reach the window).
# The machine's own drag source (tests/shell/DragSource.cpp, built here for
# the machine from tests/win32/host) drags a folder of samples, one of them
# with a non-ASCII name, onto the window found on the X side by its caption;
# the batch it runs must write the same repaired copies, byte for byte, as
# mendora-cli.exe writes for the same files. Then the window is closed from
# the keyboard (Alt+F4) and the program must end with status 0.
#
#   X11Drop.sh MENDORA.EXE MENDORA-CLI.EXE MENDORA-SAMPLES.EXE EMULATOR \
#              HOST_SOURCE_DIR HOST_BUILD_DIR
#
# Skipped (status 77) without a display, xdotool, Wine or Qt 6 for the
# machine (qt6-base-dev). Every wait is for a condition, bounded against a
# hang; the programs started here are ended and the files written here
# removed however the test ends.
set -eu
window_program=$(realpath "$1")
cli_program=$(realpath "$2")
samples_program=$(realpath "$3")
emulator=$(realpath "$4")
host_source=$(realpath "$5")
host_build=$(realpath -m "$6")

skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }

[ -n "${DISPLAY:-}" ] || skip "no display (DISPLAY is not set)"
command -v xdotool >/dev/null || skip "xdotool missing"
command -v wine >/dev/null || skip "wine missing"
xdotool getdisplaygeometry >/dev/null 2>&1 || skip "the display $DISPLAY does not answer"

# The drag source, built for the machine (with its compiler, never the
# cross toolchain); a second run only checks it.
mkdir -p "$host_build"
if ! env -u CMAKE_TOOLCHAIN_FILE -u CC -u CXX cmake -S "$host_source" -B "$host_build" \
     -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$host_build/configure.log" 2>&1; then
  if grep -q 'provided by "Qt6"' "$host_build/configure.log"; then
    skip "no Qt 6 for the machine to build the drag source (qt6-base-dev): see $host_build/configure.log"
  fi
  fail "the drag source's build does not configure: $(cat "$host_build/configure.log")"
fi
nice -n 10 cmake --build "$host_build" >"$host_build/build.log" 2>&1 ||
  fail "the drag source does not build: $(cat "$host_build/build.log")"
source_tool=$host_build/mendora_drag_source

work=$(mktemp -d)
window_pid=""
source_pid=""
cleanup() {
  for pid in $window_pid $source_pid; do kill "$pid" 2>/dev/null || true; done
  for pid in $window_pid $source_pid; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

# Waits until the command given succeeds, for at most $1 seconds.
wait_for() {
  limit=$(($1 * 10))
  shift
  tries=0
  until "$@"; do
    tries=$((tries + 1))
    [ "$tries" -lt "$limit" ] || return 1
    sleep 0.1
  done
}

# The samples twice: the card dropped on the window, and the same files for
# mendora-cli.exe. The first damaged file gets a non-ASCII name.
odd_name='破損ファイル.zef'
odd_copy='破損ファイル_recovered.zef'
for folder in card cli; do
  mkdir "$work/$folder"
  "$emulator" "$samples_program" "$work/$folder" >/dev/null ||
    fail "mendora-samples.exe wrote no samples in $work/$folder"
  mv "$work/$folder/damaged-level1.zef" "$work/$folder/$odd_name"
done
(cd "$work/cli" && "$emulator" "$cli_program" "$odd_name" damaged-level2.zem sound.zef preview.jpg) \
  >"$work/cli.out" 2>&1 || fail "mendora-cli.exe failed on the samples: $(cat "$work/cli.out")"
for copy in "$odd_copy" damaged-level2_recovered.zem; do
  [ -f "$work/cli/$copy" ] || fail "mendora-cli.exe wrote no $copy"
done

wine "$window_program" </dev/null >"$work/window.out" 2>&1 &
window_pid=$!

# Its window on the X side: Wine names the X window after the caption and
# marks it with the program's process id.
find_window() {
  found=$(xdotool search --onlyvisible --pid "$window_pid" --name '^Mendora ver\.' 2>/dev/null | head -n 1)
  [ -n "$found" ]
}
wait_for 120 find_window || fail "mendora.exe showed no window 'Mendora ver.…': $(cat "$work/window.out")"
target=$found
eval "$(xdotool getwindowgeometry --shell "$target")"
target_x=$((X + WIDTH / 2))
target_y=$((Y + HEIGHT / 2))
target_left=$X
target_right=$((X + WIDTH))

# The drag source beside the window, where it covers no part of it.
eval "$(xdotool getdisplaygeometry --shell)"
screen_width=$WIDTH
if [ $((target_right + 220)) -le "$screen_width" ]; then
  source_x=$((target_right + 10))
elif [ "$target_left" -ge 220 ]; then
  source_x=0
else
  fail "the display ($screen_width wide) has no room for the drag source beside the window"
fi
"$source_tool" -qwindowgeometry "200x200+$source_x+0" "$work/card" >"$work/source.out" 2>&1 &
source_pid=$!
wait_for 60 grep -q '^ready' "$work/source.out" || fail "the drag source did not start: $(cat "$work/source.out")"
source_window() {
  source_id=$(xdotool search --onlyvisible --name '^drag source$' 2>/dev/null | head -n 1)
  [ -n "$source_id" ]
}
wait_for 60 source_window || fail "the drag source showed no window"
eval "$(xdotool getwindowgeometry --shell "$source_id")"
press_x=$((X + WIDTH / 2))
press_y=$((Y + HEIGHT / 2))

# Press on the source, move past the drag threshold, then onto the window;
# the button goes up once the window has answered that position.
xdotool mousemove --sync "$press_x" "$press_y" mousedown 1
xdotool mousemove --sync $((press_x - 20)) "$press_y"
xdotool mousemove --sync $((press_x - 10)) $((press_y + 10))
xdotool mousemove --sync "$target_x" "$target_y"
wait_for 30 grep -q '^answer copy' "$work/source.out" ||
  fail "the window did not accept the drag: $(cat "$work/source.out")"
xdotool mouseup 1
wait_for 30 grep -q '^result' "$work/source.out" || fail "the drag did not end"
result=$(grep '^result' "$work/source.out")
[ "$result" = "result copy" ] || fail "the drop ended as '$result', not copy"

# The batch's end: both copies there (a copy gets its name only once it is
# whole), the run log holding a block for each of the three raw files, and
# closed (no process holds it open). The window's end-of-batch event is
# posted right after the log is closed, and a posted message is handled
# before the keys that come after it.
log_open() { find /proc/[0-9]*/fd -lname "$1" 2>/dev/null | grep -q .; }
ended() {
  [ -f "$work/card/$odd_copy" ] && [ -f "$work/card/damaged-level2_recovered.zem" ] || return 1
  set -- "$work"/card/Mendora_*.log
  [ -f "$1" ] || return 1
  for name in "$odd_name" damaged-level2.zem sound.zef; do
    grep -qF "$name" "$1" || return 1
  done
  ! log_open "$1"
}
wait_for 120 ended || fail "the dropped folder was not repaired: $(ls "$work/card")"
for copy in "$odd_copy" damaged-level2_recovered.zem; do
  cmp "$work/card/$copy" "$work/cli/$copy" || fail "$copy differs from mendora-cli.exe's"
done
for original in "$odd_name" damaged-level2.zem sound.zef preview.jpg; do
  cmp "$work/card/$original" "$work/cli/$original" || fail "the dropped $original was changed"
done
[ ! -e "$work/card/sound_recovered.zef" ] || fail "the sound file got a copy"

# Alt+F4 in the window closes it and ends the program. A second window of
# the program's would be the question whether to stop the batch and close.
running() { kill -0 "$window_pid" 2>/dev/null; }
question() {
  asking=$(xdotool search --onlyvisible --pid "$window_pid" 2>/dev/null | grep -vx "$target" | head -n 1)
  [ -n "$asking" ]
}
closed_or_asked() { ! running || question; }
xdotool windowfocus --sync "$target" key --clearmodifiers alt+F4
wait_for 60 closed_or_asked || fail "Alt+F4 did not close the window"
! running || fail "the window asked before closing, as during a batch: '$(xdotool getwindowname "$asking")'"
status=0
wait "$window_pid" || status=$?
window_pid=""
[ "$status" -eq 0 ] || fail "mendora.exe ended with status $status"
echo "ok"
