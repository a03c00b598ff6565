#!/usr/bin/env bash
# Fixture of the install tests: builds the Debian package from the finished build (no second
# build), extracts it with dpkg-deb -x, and installs the same rules with DESTDIR and a prefix,
# as `make install` does.
# Usage: package.sh <build folder> <work folder>
BUILD=$1
source "$(dirname "$0")/common.sh" "$2"

rm -rf "$WORK"
mkdir -p "$WORK"
cpack --config "$BUILD/CPackConfig.cmake" -B "$WORK/cpack" > "$WORK/cpack.log" 2>&1 \
  || { cat "$WORK/cpack.log"; fail "cpack could not build the package"; }
debs=("$WORK"/cpack/fennimar_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single fennimar_*.deb: ${debs[*]}"
mv "${debs[0]}" "$DEB"
rm -rf "$WORK/cpack/_CPack_Packages"
dpkg-deb -x "$DEB" "$ROOT"

DESTDIR="$WORK/destdir" cmake --install "$BUILD" --prefix /opt/fennimar-test > "$WORK/install.log" \
  || { cat "$WORK/install.log"; fail "cmake --install failed"; }
echo "built $(basename "${debs[0]}") ($(stat -c %s "$DEB") bytes)"
