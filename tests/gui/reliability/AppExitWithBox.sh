#!/usr/bin/env bash
# AppExitWithBox.sh VIEWER XWINDOW SAMPLES: the shown texture is deleted while the program
# runs and the user closes the main window, once while the removal box is open and once at
# the moment of the removal, before the box is up. A close refused while the box is open
# is asked again after it. Each run must end by itself with status 0: no crash, no hang.
set -euo pipefail
viewer=$1 xwindow=$2 samples=$3
main="KeloEdit 0.90 beta 1"
box="KeloViewer"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

run() {
  local wait_for_box=$1
  rm -rf "${work:?}"/*
  cp "$samples"/* "$work/"
  "$viewer" --dir "$work" &
  local pid=$!
  if ! "$xwindow" frame "$pid" "$main"; then
    kill "$pid"
    wait "$pid" || true
    echo "no frame" >&2
    return 1
  fi
  rm "$work/Cskin.bmp"
  if ((wait_for_box)) && ! "$xwindow" box "$pid" "$box" 30; then
    kill "$pid"
    wait "$pid" || true
    echo "no removal box" >&2
    return 1
  fi
  if ((wait_for_box)); then
    "$xwindow" close "$pid" "$main"
  fi
  # Closes what is open, the box first, as a user would, until the program has ended.
  local i
  for ((i = 0; i < 1200; i++)); do
    kill -0 "$pid" 2>/dev/null || break
    "$xwindow" close-box "$pid" "$box" 2>/dev/null || "$xwindow" close "$pid" "$main" 2>/dev/null || true
    sleep 0.05
  done
  if kill -0 "$pid" 2>/dev/null; then
    kill -9 "$pid"
    wait "$pid" || true
    echo "the program did not end" >&2
    return 1
  fi
  local status=0
  wait "$pid" || status=$?
  echo "keloviewer exited with status $status"
  return "$status"
}

echo "== closing while the removal box is open"
run 1
echo "== closing as the file goes"
run 0
