#!/usr/bin/env bash
# The editor in a real window on an X server of the test's own (Xvfb), driven with xdotool as
# a person would: the Trim knob dragged, the Low Gain knob dragged further than the screen
# allows, the EQ IN switch clicked, the zoom handle dragged.
# Checked through the parameter changes auhost prints and the window's size; the window's
# last picture and auhost's output are kept in ARTIFACTS.
#
#   EditorWindowTest.sh AUHOST BUNDLE ARTIFACTS
#
# Exits 77 (skipped) when Xvfb or xdotool is missing. Every wait is bounded; Xvfb and auhost
# are always ended.
set -u

auhost=$1
bundle=$2
artifacts=$3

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
  if [[ -n $xvfb_pid ]] && kill -0 "$xvfb_pid" 2>/dev/null; then
    kill "$xvfb_pid" 2>/dev/null
    for _ in $(seq 50); do kill -0 "$xvfb_pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  echo "--- auhost's output"
  cat "$work/out.txt" 2>/dev/null
  echo "--- auhost's errors"
  cat "$work/err.txt" 2>/dev/null
  exit 1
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

mkdir -p "$artifacts" || fail "cannot make $artifacts"
rm -f "$artifacts/editor-window.png" "$artifacts/editor-window.log"

# Xvfb picks a free display number itself and writes it, then a newline, once it accepts
# connections; the number is complete only with its newline.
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

"$auhost" editor "$bundle" --set "Low Gain=-12" --exit-screenshot "$artifacts/editor-window.png" >"$work/out.txt" 2>"$work/err.txt" &
auhost_pid=$!

# Polled rather than `search --sync`, which gives up at once when a connection fails.
win=""
for _ in $(seq 200); do
  win=$(timeout 5 xdotool search --name KORVA 2>/dev/null | head -n1)
  [[ -n $win ]] && break
  kill -0 "$auhost_pid" 2>/dev/null || break
  sleep 0.1
done
[[ -n $win ]] || fail "no editor window on $DISPLAY within 20 s"
wait_for_line '^window 790x213$' 10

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
eval "$(timeout 10 xdotool getwindowgeometry --shell "$win")"
win_x=$X win_y=$Y
eval "$(timeout 10 xdotool getmouselocation --shell)"
[[ $X -eq $((win_x + 188)) && $Y -eq $((win_y + 142)) ]] ||
  fail "the pointer is at $X,$Y after the drag, not where it was pressed"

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
for _ in $(seq 100); do
  kill -0 "$auhost_pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$auhost_pid" 2>/dev/null && fail "auhost did not end within 10 s of SIGTERM"
wait "$auhost_pid"
status=$?
auhost_pid=""
cp "$work/out.txt" "$artifacts/editor-window.log"
[[ $status -eq 0 ]] || fail "auhost exited with $status"
[[ -s $work/err.txt ]] && fail "auhost reported errors"

[[ -s $artifacts/editor-window.png ]] || fail "no picture of the window in $artifacts"
read -r -a size <<<"$(od -An -tu1 -j16 -N8 "$artifacts/editor-window.png")"
width=$(((size[0] << 24) | (size[1] << 16) | (size[2] << 8) | size[3]))
height=$(((size[4] << 24) | (size[5] << 16) | (size[6] << 8) | size[7]))
[[ ${width}x${height} == 1185x320 ]] || fail "the window's picture is ${width}x${height}, not 1185x320"

echo "PASS: Trim raised to $trim dB, Low Gain to $low dB, EQ IN off, the window zoomed to 1185x320; picture in $artifacts/editor-window.png"
