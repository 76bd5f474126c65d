#!/usr/bin/env bash
# Runs lintian (pedantic, information shown) on each Debian package named
# and prints one "ok" line for each that has neither an error nor a
# warning; what it says as information (I:) or with --pedantic (P:) may
# stand. Otherwise prints what lintian said and exits 1. Used by the
# package checks (test-package.sh, test-cross-package.sh).
#   scripts/lintian-clean.sh PACKAGE.deb...
set -euo pipefail
log="$(mktemp)" err="$(mktemp)"
trap 'rm -f "$log" "$err"' EXIT
for deb in "$@"; do
  rc=0
  lintian --pedantic --display-info --tag-display-limit 0 --fail-on error,warning "$deb" >"$log" 2>"$err" || rc=$?
  grep -v 'running with root privileges' "$err" >&2 || true
  if [ "$rc" -ne 0 ] || grep -q '^[EW]:' "$log"; then
    cat "$log"
    echo "FAIL: lintian on $(basename "$deb")" >&2
    exit 1
  fi
  echo "ok    lintian --pedantic on $(basename "$deb"): no error, no warning ($(wc -l <"$log") other tags)"
done
