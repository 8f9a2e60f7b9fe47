#!/bin/sh
# A real X11 drag under Xvfb: a drag source (DragSource.cpp) drags a file
# onto mendora's drop zone with xdotool, with Shift held so that a Move is
# proposed. mendora must run a batch on the file (its run log appears) and
# answer the drop as a Copy; the file stays where it was.
#   X11Drag.sh MENDORA DRAG_SOURCE XVFB
# The script starts its own X server, on a display Xvfb picks itself
# (-displayfd): two servers started at once never race for one number.
set -eu
mendora=$1
source_tool=$2
xvfb=$3
command -v xdotool >/dev/null || { echo "SKIP: xdotool missing"; exit 77; }
work=$(mktemp -d)
pids=""
cleanup() { for pid in $pids; do kill "$pid" 2>/dev/null || true; done; rm -rf "$work"; }
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
mkdir "$work/files" "$work/config"
printf 'not raw' >"$work/files/memo.txt"
export XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=xcb

# Waits until the command given succeeds, for at most 20 seconds.
wait_for() {
  tries=0
  until "$@"; do
    tries=$((tries + 1))
    [ "$tries" -lt 200 ] || return 1
    sleep 0.1
  done
}

# Xvfb writes its display number to the descriptor once it accepts clients.
"$xvfb" -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids="$pids $!"
wait_for grep -q '^[0-9]' "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
DISPLAY=":$(head -n 1 "$work/display")"
export DISPLAY

"$mendora" -qwindowgeometry 600x400+0+0 & pids="$pids $!"
"$source_tool" -qwindowgeometry 200x200+700+0 "$work/files/memo.txt" >"$work/source.out" &
pids="$pids $!"
wait_for xdotool search --name '^Mendora ver' >/dev/null || fail "mendora did not show"
wait_for xdotool search --name '^drag source$' >/dev/null || fail "the drag source did not show"
wait_for grep -q ready "$work/source.out" || fail "the drag source is not ready"

# Press on the source, move past the drag threshold, then one move onto the
# drop zone; the button goes up once mendora has answered that position.
xdotool mousemove --sync 800 100 keydown shift mousedown 1
xdotool mousemove --sync 780 100
xdotool mousemove --sync 790 110
xdotool mousemove --sync 50 40
wait_for grep -q '^answer' "$work/source.out" || fail "mendora did not answer the drag"
xdotool mouseup 1 keyup shift
wait_for grep -q '^result' "$work/source.out" || fail "the drag did not end"
answers=$(grep '^answer' "$work/source.out" | sort -u | tr '\n' ' ')
[ "$answers" = "answer copy " ] || fail "the drag was answered: $answers"
result=$(grep '^result' "$work/source.out")
[ "$result" = "result copy" ] || fail "the drop ended as '$result', not copy"
wait_for sh -c "ls '$work/files' | grep -q '^Mendora_'" || fail "no batch ran (no run log): $(ls "$work/files")"
[ -f "$work/files/memo.txt" ] || fail "the dropped file is gone"
echo "ok"
