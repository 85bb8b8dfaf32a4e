#!/usr/bin/env bash
# AppLeakCheck.sh VIEWER CLOSER SAMPLES [SUPPRESSIONS]: runs the viewer on SAMPLES until it
# has rendered, closes its main window as a window manager would, and passes when the
# process then ends by itself with status 0. Under AddressSanitizer, LeakSanitizer checks
# the exit; SUPPRESSIONS names the toolkit's and the driver's own leaks.
set -euo pipefail
viewer=$1 closer=$2 samples=$3 suppressions=${4:-}
if [[ -n $suppressions ]]; then
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
  export LSAN_OPTIONS=suppressions=$suppressions:print_suppressions=0
fi
"$viewer" --dir "$samples" &
pid=$!
if ! "$closer" "KeloEdit 0.90 beta 1"; then
  kill "$pid" 2>/dev/null || true
  wait "$pid" || true
  exit 1
fi
status=0
wait "$pid" || status=$?
echo "keloviewer exited with status $status"
exit "$status"
