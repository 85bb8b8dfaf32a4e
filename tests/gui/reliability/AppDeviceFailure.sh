#!/usr/bin/env bash
# AppDeviceFailure.sh VIEWER XWINDOW SAMPLES: the program started with devices that refuse to
# open. Without the window device it says so in a box and then renders with the software
# device; with neither it reports, closes its main window and ends by itself, status 0.
set -euo pipefail
viewer=$1 xwindow=$2 samples=$3
main="KeloEdit 0.90 beta 1"
box="KeloViewer"

# Closes boxes, as the user would, until the program has ended or $2 tries have passed.
close_boxes_until_end() {
  local pid=$1 tries=$2 i
  for ((i = 0; i < tries; i++)); do
    kill -0 "$pid" 2>/dev/null || return 0
    "$xwindow" close-box "$pid" "$box" 2>/dev/null || true
    sleep 0.05
  done
  return 1
}

fail() {
  echo "$2" >&2
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
  exit 1
}

echo "== the window device refuses: the software device takes over"
KELO_FAIL_WINDOW_DEVICE=1 "$viewer" --dir "$samples" &
pid=$!
"$xwindow" box "$pid" "$box" 60 || fail "$pid" "no box about the window device"
"$xwindow" close-box "$pid" "$box"
"$xwindow" frame "$pid" "$main" || fail "$pid" "no frame from the software device"
"$xwindow" close "$pid" "$main"
status=0
wait "$pid" || status=$?
echo "keloviewer exited with status $status"
((status == 0)) || exit "$status"

echo "== both devices refuse: the fatal path"
KELO_FAIL_WINDOW_DEVICE=1 KELO_FAIL_SOFTWARE_DEVICE=1 "$viewer" --dir "$samples" &
pid=$!
"$xwindow" box "$pid" "$box" 60 || fail "$pid" "no box about the devices"
close_boxes_until_end "$pid" 1200 || fail "$pid" "the program did not end after its boxes"
status=0
wait "$pid" || status=$?
echo "keloviewer exited with status $status"
exit "$status"
