#!/usr/bin/env bash
# The package as a distribution would take it: tests/package/PackageTest.sh [--once]
# Builds the .deb with tools/package, checks it (CheckPackage.sh: lintian, hardening), then builds
# it again in a second tree and compares the bytes: two builds of one commit must be the same
# file. --once leaves out the second build. Both trees are kept, so later runs rebuild only what
# changed.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
first=$root/build-package
second=$root/build-package-again

build() {
  local dir=$1
  mkdir -p "$dir"
  echo "-- tools/package $dir (log: $dir/package.log)"
  if ! "$root/tools/package" "$dir" >"$dir/package.log" 2>&1; then
    tail -n 30 "$dir/package.log" >&2
    echo "PackageTest: tools/package $dir failed" >&2
    return 1
  fi
}

build "$first"
debs=("$first"/keloviewer_*.deb)
"$root/tests/package/CheckPackage.sh" "${debs[0]}"
if [[ "${1:-}" == "--once" ]]; then
  echo "-- (the second build, for reproducibility, left out)"
  exit 0
fi
build "$second"
again=("$second"/keloviewer_*.deb)
sha256sum "${debs[0]}" "${again[0]}"
if ! cmp "${debs[0]}" "${again[0]}"; then
  echo "PackageTest: two builds of one commit gave different packages" >&2
  exit 1
fi
echo "-- two builds, one package: $(basename "${debs[0]}")"
