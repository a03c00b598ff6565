#!/usr/bin/env bash
# lintian reports no error on the package. Warnings are printed for the reader; the ones this
# package accepts are listed, with their reasons, in tests/install/lintian-accepted.
# Usage: lintian.sh <work folder> <source folder of this test>
source "$(dirname "$0")/common.sh" "$1"
need_fixture
accepted=$(awk '!/^#/ && NF {print $1}' "$2/lintian-accepted" | paste -sd, -)
# lintian looks nothing up on the network, and runs as root as CI does.
args=(--no-cfg --fail-on error --display-level '>=warning' --tag-display-limit 0)
[ -z "$accepted" ] || args+=(--suppress-tags "$accepted")
out=$(lintian "${args[@]}" "$DEB" 2>&1) || { echo "$out"; fail "lintian reports errors"; }
echo "$out"
if grep -q '^W:' <<<"$out"; then
  fail "lintian warns of something not accepted in lintian-accepted"
fi
echo "ok: lintian"
