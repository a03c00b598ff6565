#!/usr/bin/env bash
# The installed desktop entry, AppStream metainfo and man pages pass their validators.
# Usage: validate.sh <work folder>
source "$(dirname "$0")/common.sh" "$1"
need_fixture
share=$ROOT/usr/share

# Debian 12's desktop-file-validate (0.26) predates version 1.5 of the desktop entry format
# and so does not know SingleMainWindow yet; that one message is the only one allowed.
desktop=$share/applications/com.fennimar.app.desktop
out=$(desktop-file-validate "$desktop" 2>&1) || true
rest=$(grep -v 'file contains key "SingleMainWindow" in group "Desktop Entry", but keys extending the format should start with "X-"' <<<"$out" || true)
[ -z "$rest" ] || fail "desktop-file-validate: $rest"
grep -qx 'SingleMainWindow=true' "$desktop" || fail "the desktop entry lost SingleMainWindow"
grep -qx 'Icon=com.fennimar.app' "$desktop" || fail "the desktop entry names another icon"

appstreamcli validate --no-net --pedantic "$share/metainfo/com.fennimar.app.metainfo.xml" \
  || fail "appstreamcli validate"
# The metainfo, the desktop entry it launches and the icon, seen together as software centres do.
appstreamcli validate-tree --no-net "$ROOT" || fail "appstreamcli validate-tree"

for page in fennimar fennimar-bridge; do
  warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
    man --warnings -E UTF-8 -l -Tutf8 -Z "$share/man/man1/$page.1.gz" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man page $page: $warnings"
  LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$share/man/man1/$page.1.gz" 2>/dev/null | grep -q FENNIMAR_DATA_DIR \
    || fail "man page $page does not name FENNIMAR_DATA_DIR"
done
echo "ok: desktop entry, metainfo, man pages"
