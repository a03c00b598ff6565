#!/usr/bin/env bash
# The installed desktop entry, AppStream metainfo and man pages pass their validators, and
# name the version being built.
# Usage: validate.sh <work folder> <version>
source "$(dirname "$0")/common.sh" "$1"
VERSION=$2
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
# KWin grants fake input only to an entry that starts the program by its absolute path.
grep -qx 'Exec=/usr/bin/fennimar' "$desktop" || fail "the desktop entry does not start /usr/bin/fennimar"
grep -qx 'X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input,org_kde_plasma_window_management' "$desktop" \
  || fail "the desktop entry does not ask KWin for fake input"

appstreamcli validate --no-net --pedantic "$share/metainfo/com.fennimar.app.metainfo.xml" \
  || fail "appstreamcli validate"
# The metainfo, the desktop entry it launches and the icon, seen together as software centres do.
appstreamcli validate-tree --no-net "$ROOT" || fail "appstreamcli validate-tree"
newest=$(/usr/bin/python3 -c 'import sys, xml.etree.ElementTree as t
print(t.parse(sys.argv[1]).find("releases/release").get("version"))' "$share/metainfo/com.fennimar.app.metainfo.xml")
[ "$newest" = "$VERSION" ] || fail "the metainfo's newest release is $newest, not $VERSION"

zcat "$ROOT/usr/share/doc/fennimar/changelog.gz" | head -1 | grep -q "^fennimar ($VERSION) " \
  || fail "the changelog's newest entry is not $VERSION"

for page in fennimar fennimar-bridge; do
  warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
    man --warnings -E UTF-8 -l -Tutf8 -Z "$share/man/man1/$page.1.gz" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man page $page: $warnings"
  LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$share/man/man1/$page.1.gz" 2>/dev/null | grep -q FENNIMAR_DATA_DIR \
    || fail "man page $page does not name FENNIMAR_DATA_DIR"
  zcat "$share/man/man1/$page.1.gz" | head -1 | grep -q "\"Fennimar $VERSION\"" \
    || fail "man page $page is not headed with Fennimar $VERSION"
done
echo "ok: desktop entry, metainfo, man pages"
