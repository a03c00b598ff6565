# Shared by the install tests: where the package fixture lives and how a check fails.
# Usage: source common.sh <work folder>
set -euo pipefail
WORK=$1
DEB=$WORK/fennimar.deb
ROOT=$WORK/root

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

need_fixture() {
  [ -f "$DEB" ] && [ -d "$ROOT/usr" ] || fail "no package at $DEB: the Install.Package test makes it"
}
