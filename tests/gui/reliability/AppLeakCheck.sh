#!/usr/bin/env bash
# AppLeakCheck.sh VIEWER XWINDOW SAMPLES: runs the viewer on SAMPLES until it has rendered,
# closes its main window as a window manager would, and passes when the process then ends
# by itself with status 0. In the AddressSanitizer build LeakSanitizer checks that exit.
set -euo pipefail
viewer=$1 xwindow=$2 samples=$3
"$viewer" --dir "$samples" &
pid=$!
if ! "$xwindow" frame "$pid" "KeloEdit 0.90 beta 1" || ! "$xwindow" close "$pid" "KeloEdit 0.90 beta 1"; then
  kill "$pid" 2>/dev/null || true
  wait "$pid" || true
  exit 1
fi
status=0
wait "$pid" || status=$?
echo "keloviewer exited with status $status"
exit "$status"
