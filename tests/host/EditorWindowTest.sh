#!/usr/bin/env bash
# The editor in a real window on an X server of the test's own (Xvfb), driven with xdotool as
# a person would, in one of three scenarios:
#
#   drag-click-zoom  the window found by its program's class and process; the Trim knob dragged,
#                    the Low Gain knob dragged further than the screen allows, the Low Mid Gain
#                    knob double-clicked and dragged on from its second press, the EQ IN switch
#                    clicked, the zoom handle dragged; ended by SIGTERM
#   closed           the window closed by another program (xdotool windowclose) while a knob
#                    is held
#   display-lost     the X server gone while a knob is held
#
# Checked through the parameter changes auhost prints, its messages and exit status, the
# window's size and the pointer; the window's last picture and auhost's output are kept in
# ARTIFACTS.
#
#   EditorWindowTest.sh AUHOST BUNDLE ARTIFACTS [SCENARIO]
#
# Exits 77 (skipped) when Xvfb or xdotool is missing. Every wait is bounded; Xvfb and auhost
# are always ended.
set -u

auhost=$1
bundle=$2
artifacts=$3
scenario=${4:-drag-click-zoom}

for tool in Xvfb xdotool timeout; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: $tool is not installed (scripts/setup installs xvfb and xdotool)"
    exit 77
  fi
done

work=$(mktemp -d)
xvfb_pid=""
auhost_pid=""

cleanup() {
  if [[ -n $auhost_pid ]] && kill -0 "$auhost_pid" 2>/dev/null; then
    kill -KILL "$auhost_pid" 2>/dev/null
    wait "$auhost_pid" 2>/dev/null
  fi
  stop_xvfb
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL ($scenario): $*"
  echo "--- auhost's output"
  cat "$work/out.txt" 2>/dev/null
  echo "--- auhost's errors"
  cat "$work/err.txt" 2>/dev/null
  exit 1
}

# Xvfb picks a free display number itself and writes it, then a newline, once it accepts
# connections; the number is complete only with its newline.
start_xvfb() {
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.txt" &
  xvfb_pid=$!
  displayed() { [[ $(tail -c1 "$work/display" 2>/dev/null | od -An -c | tr -d ' ') == '\n' ]]; }
  for _ in $(seq 100); do
    displayed && break
    kill -0 "$xvfb_pid" 2>/dev/null || { cat "$work/xvfb.txt"; fail "Xvfb did not start"; }
    sleep 0.1
  done
  displayed || fail "Xvfb gave no display within 10 s"
  export DISPLAY=":$(head -n1 "$work/display")"
}

stop_xvfb() {
  if [[ -n $xvfb_pid ]] && kill -0 "$xvfb_pid" 2>/dev/null; then
    kill "$xvfb_pid" 2>/dev/null
    for _ in $(seq 50); do kill -0 "$xvfb_pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  fi
  xvfb_pid=""
}

# Polls until `grep -E PATTERN` finds a line of auhost's output, for at most SECONDS.
wait_for_line() {
  local pattern=$1 seconds=$2
  for _ in $(seq $((seconds * 10))); do
    grep -qE "$pattern" "$work/out.txt" 2>/dev/null && return 0
    kill -0 "$auhost_pid" 2>/dev/null || fail "auhost ended while waiting for '$pattern'"
    sleep 0.1
  done
  fail "no line '$pattern' within ${seconds} s"
}

# Starts auhost's editor with ARGS and sets `win` to its window, found by the program's
# WM_CLASS name and checked to be auhost's by its _NET_WM_PID.
open_editor() {
  "$auhost" editor "$bundle" "$@" >"$work/out.txt" 2>"$work/err.txt" &
  auhost_pid=$!
  # Polled rather than `search --sync`, which gives up at once when a connection fails.
  win=""
  for _ in $(seq 200); do
    win=$(timeout 5 xdotool search --classname '^auhost$' 2>/dev/null | head -n1)
    [[ -n $win ]] && break
    if ! kill -0 "$auhost_pid" 2>/dev/null; then
      wait "$auhost_pid"
      fail "auhost ended with status $? before a window of class auhost was on $DISPLAY"
    fi
    sleep 0.1
  done
  [[ -n $win ]] || fail "no window of class auhost on $DISPLAY within 20 s"
  local pid
  pid=$(timeout 10 xdotool getwindowpid "$win" 2>/dev/null)
  [[ $pid == "$auhost_pid" ]] || fail "the window names process '$pid', not auhost's $auhost_pid"
  wait_for_line '^window 790x213$' 10
}

# Waits at most SECONDS for auhost to end and sets `status` to its exit status.
wait_for_exit() {
  local seconds=$1
  for _ in $(seq $((seconds * 10))); do
    kill -0 "$auhost_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$auhost_pid" 2>/dev/null && fail "auhost did not end within ${seconds} s"
  wait "$auhost_pid"
  status=$?
  auhost_pid=""
}

# Pressed and held: the Low Gain knob (160, 114, 56 points square) at its middle, then moved
# up a little. Its gesture is open.
hold_low_gain() {
  xdotool mousemove --window "$win" 188 142 mousedown 1 mousemove_relative -- 0 -10
  wait_for_line '^change 1 "Low Gain" ' 10
}

# The gesture the held press opened has its end, and the error stream is exactly LINE.
check_ended() {
  local line=$1
  grep -qE '^end 1 "Low Gain" ' "$work/out.txt" || fail "the held press's gesture got no end"
  [[ $(grep -cE '^begin 1 "Low Gain" ' "$work/out.txt") -eq 1 ]] || fail "not one gesture on Low Gain"
  [[ $(cat "$work/err.txt") == "$line" ]] || fail "auhost's errors are not just '$line'"
}

mkdir -p "$artifacts" || fail "cannot make $artifacts"
start_xvfb

case $scenario in
closed)
  open_editor
  hold_low_gain
  timeout 10 xdotool windowclose "$win" || fail "xdotool could not close the window"
  wait_for_exit 10
  [[ $status -eq 0 ]] || fail "auhost exited with $status"
  check_ended "auhost: the editor window was closed by another program"
  echo "PASS: the window closed by another program ended the held gesture and auhost, with status 0"
  exit 0
  ;;
display-lost)
  open_editor
  hold_low_gain
  display=$DISPLAY
  stop_xvfb
  wait_for_exit 10
  [[ $status -eq 1 ]] || fail "auhost exited with $status"
  check_ended "auhost: lost the connection to the X display '$display'"
  echo "PASS: the display lost ended the held gesture and auhost, with status 1"
  exit 0
  ;;
drag-click-zoom) ;;
*) fail "no scenario '$scenario'" ;;
esac

rm -f "$artifacts/editor-window.png" "$artifacts/editor-window.log"
open_editor --set "Low Gain=-12" --set "Low Mid Gain=-6" --exit-screenshot "$artifacts/editor-window.png"

# The Trim knob (72, 114, 56 points square): pressed at its middle, dragged up 40 points.
xdotool mousemove --window "$win" 100 142 mousedown 1
for _ in $(seq 20); do
  xdotool mousemove_relative -- 0 -2
done
xdotool mouseup 1
wait_for_line '^end 0 "Trim" ' 10
trim=$(grep -E '^end 0 "Trim" ' "$work/out.txt" | tail -n1 | awk '{print $4}')
awk -v v="$trim" 'BEGIN { exit !(v > 3 && v <= 12) }' || fail "Trim ended at $trim, not raised"
grep -qE '^begin 0 "Trim" 0$' "$work/out.txt" || fail "the drag began no gesture on Trim"

eval "$(timeout 10 xdotool getwindowgeometry --shell "$win")"
win_x=$X win_y=$Y
# The pointer is where it was pressed, at (X, Y) of the window, or the test fails with WHAT.
pointer_at() {
  eval "$(timeout 10 xdotool getmouselocation --shell)"
  [[ $X -eq $((win_x + $1)) && $Y -eq $((win_y + $2)) ]] || fail "the pointer is at $X,$Y after $3"
}

# The Low Gain knob (160, 114, 56 points square), from -12 dB: dragged up 300 points though
# its middle is 142 below the screen's top edge (the window is in the corner). The hidden
# pointer is held where it was pressed, so the drag goes on to +12 dB, and shows there.
xdotool mousemove --window "$win" 188 142 mousedown 1
for _ in $(seq 30); do
  xdotool mousemove_relative -- 0 -10
done
xdotool mouseup 1
wait_for_line '^end 1 "Low Gain" ' 10
low=$(grep -E '^end 1 "Low Gain" ' "$work/out.txt" | tail -n1 | awk '{print $5}')
[[ $low == 12 ]] || fail "Low Gain ended at $low, not 12: the drag stopped at the screen's edge"
pointer_at 188 142 "the drag, not where it was pressed"

# The Low Mid Gain knob (250, 114), from -6 dB: a double-click whose second press stays down
# sets it to its default, 0 dB; dragged on 300 points up from there, the hidden pointer is
# held where it was pressed, as in any drag.
xdotool mousemove --window "$win" 278 142 click 1 mousedown 1
wait_for_line '^change 3 "Low Mid Gain" 0$' 10
for _ in $(seq 30); do
  xdotool mousemove_relative -- 0 -10
done
xdotool mouseup 1
wait_for_line '^end 3 "Low Mid Gain" 12$' 10
pointer_at 278 142 "the drag from a double-click's second press, not where it was pressed"

# The EQ IN switch (63, 43, 28 points square): one click turns the whole equaliser off.
xdotool mousemove --window "$win" 77 57 click 1
wait_for_line '^change 16 "All Bypass" 0$' 10
wait_for_line '^end 16 "All Bypass" 0$' 10

# The zoom handle (the editor's last 20 by 20 points): from its middle to 1.5 times as far.
xdotool mousemove --window "$win" 780 203 mousedown 1
xdotool mousemove --window "$win" 975 254
xdotool mousemove --window "$win" 1170 305
xdotool mouseup 1
wait_for_line '^window 1185x320$' 10
geometry=$(timeout 10 xdotool getwindowgeometry "$win" | awk '/Geometry:/ {print $2}')
[[ $geometry == 1185x320 ]] || fail "the X window is $geometry, not 1185x320"

# Ended as a session would end it: the window closes and leaves its last picture.
kill -TERM "$auhost_pid"
wait_for_exit 10
cp "$work/out.txt" "$artifacts/editor-window.log"
[[ $status -eq 0 ]] || fail "auhost exited with $status"
[[ -s $work/err.txt ]] && fail "auhost reported errors"

[[ -s $artifacts/editor-window.png ]] || fail "no picture of the window in $artifacts"
read -r -a size <<<"$(od -An -tu1 -j16 -N8 "$artifacts/editor-window.png")"
width=$(((size[0] << 24) | (size[1] << 16) | (size[2] << 8) | size[3]))
height=$(((size[4] << 24) | (size[5] << 16) | (size[6] << 8) | size[7]))
[[ ${width}x${height} == 1185x320 ]] || fail "the window's picture is ${width}x${height}, not 1185x320"

echo "PASS: Trim raised to $trim dB, Low Gain to $low dB, Low Mid Gain reset and raised, EQ IN off, the window zoomed to 1185x320; picture in $artifacts/editor-window.png"
