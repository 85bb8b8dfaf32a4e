#!/usr/bin/env bash
# AppDeviceFailure.sh VIEWER XWINDOW SAMPLES: the program started with devices that refuse to
# open. Without the window device it says so in a box, says why on standard error, and then
# renders with the software device; with neither it reports, closes its main window and ends by
# itself with status 1: it could not do what it was started for.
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

errors=$(mktemp)
trap 'rm -f "$errors"' EXIT
said_why() {
  grep -qx "The OpenGL window device could not be opened: refused, as KELO_FAIL_WINDOW_DEVICE=1 asks" \
    "$errors" || { echo "standard error did not say why the window device failed:" >&2; cat "$errors" >&2; exit 1; }
}

echo "== the window device refuses: the software device takes over"
KELO_FAIL_WINDOW_DEVICE=1 "$viewer" --dir "$samples" 2>"$errors" &
pid=$!
"$xwindow" box "$pid" "$box" 60 || fail "$pid" "no box about the window device"
"$xwindow" close-box "$pid" "$box"
"$xwindow" frame "$pid" "$main" || fail "$pid" "no frame from the software device"
"$xwindow" close "$pid" "$main"
status=0
wait "$pid" || status=$?
echo "keloviewer exited with status $status"
((status == 0)) || exit "$status"
said_why

echo "== both devices refuse: the fatal path"
KELO_FAIL_WINDOW_DEVICE=1 KELO_FAIL_SOFTWARE_DEVICE=1 "$viewer" --dir "$samples" 2>"$errors" &
pid=$!
"$xwindow" box "$pid" "$box" 60 || fail "$pid" "no box about the devices"
close_boxes_until_end "$pid" 1200 || fail "$pid" "the program did not end after its boxes"
status=0
wait "$pid" || status=$?
echo "keloviewer exited with status $status"
said_why
((status == 1)) || { echo "a program that ends on a fatal report exits with status 1" >&2; exit 1; }
