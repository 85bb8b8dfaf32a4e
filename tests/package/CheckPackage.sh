#!/usr/bin/env bash
# Checks a built .deb as a distribution would take it: tests/package/CheckPackage.sh DEB
# lintian (pedantic) must find no error or warning; its informational tags are listed. Each
# installed program must be hardened: a position-independent executable (type DYN), read-only
# relocations (GNU_RELRO) bound at start (BIND_NOW), the stack protector and fortified calls.
set -euo pipefail
deb=$1
status=0

echo "-- lintian --pedantic $(basename "$deb")"
# --fail-on makes warnings fail too; -I lists the informational tags without failing on them.
code=0
tags=$(lintian --pedantic -I --fail-on error,warning "$deb" 2>&1) || code=$?
grep -v '^running with root privileges' <<<"$tags" || echo "(no tags)"
if ((code)); then
  echo "CheckPackage: lintian reports errors or warnings" >&2
  status=1
fi

# The control fields: a beta's version sorts below the release it leads to, no Homepage while the
# project has no pages, a Maintainer with an address.
version=$(dpkg-deb -f "$deb" Version)
echo "-- Version: $version; Maintainer: $(dpkg-deb -f "$deb" Maintainer)"
if ! dpkg --compare-versions "$version" lt "${version%%~*}"; then
  echo "CheckPackage: version $version does not sort below ${version%%~*}" >&2
  status=1
fi
if [[ -n "$(dpkg-deb -f "$deb" Homepage)" ]]; then
  echo "CheckPackage: a Homepage field names pages the project does not have" >&2
  status=1
fi
if ! dpkg-deb -f "$deb" Maintainer | grep -Eq '<[^@>]+@[^>]+>$'; then
  echo "CheckPackage: the Maintainer field carries no address" >&2
  status=1
fi

tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
dpkg-deb -x "$deb" "$tree"
for program in "$tree"/usr/bin/*; do
  name=$(basename "$program")
  header=$(readelf -h "$program")
  segments=$(readelf -lW "$program")
  dynamic=$(readelf -dW "$program")
  symbols=$(readelf --dyn-syms -W "$program")
  failed=()
  grep -Eq 'Type:[[:space:]]+DYN' <<<"$header" || failed+=("not PIE (type is not DYN)")
  grep -q 'GNU_RELRO' <<<"$segments" || failed+=("no GNU_RELRO segment")
  grep -Eq '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW' <<<"$dynamic" || failed+=("no BIND_NOW")
  grep -q '__stack_chk_fail' <<<"$symbols" || failed+=("no stack protector (__stack_chk_fail)")
  # Both programs copy and format strings (memcpy, snprintf) where the compiler knows the
  # buffer's size: with _FORTIFY_SOURCE some of those become checked calls.
  grep -Eq ' __[a-z_]+_chk(@|$)' <<<"$symbols" || failed+=("no fortified calls (__*_chk)")
  if ((${#failed[@]})); then
    echo "CheckPackage: $name: $(IFS=';' && echo "${failed[*]}")" >&2
    status=1
  else
    echo "-- $name: PIE, RELRO, BIND_NOW, stack protector, fortified ($(grep -Eo ' __[a-z_]+_chk@' <<<"$symbols" | sort -u | tr -d ' @' | tr '\n' ' '))"
  fi
done
exit $status
