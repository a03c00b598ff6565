#!/usr/bin/env bash
# The package holds exactly the installed files, owned by root with sane modes; its control
# fields are right; its dependencies are exactly the packages of the libraries the programs
# link; `cmake --install` with DESTDIR lays out the same files; the extracted bridge answers.
# Usage: contents.sh <work folder> <version> <with the desktop program: ON|OFF> <the desktop module's folder>
source "$(dirname "$0")/common.sh" "$1"
VERSION=$2
WITH_PROGRAM=$3
MODULE_DIR=$4
need_fixture

# Exactly these files, nothing more.
expected=(
  ./usr/bin/fennimar-bridge
  ./usr/share/man/man1/fennimar-bridge.1.gz
  ./usr/share/doc/fennimar/changelog.gz
  ./usr/share/doc/fennimar/copyright
)
binaries=(usr/bin/fennimar-bridge)
sizes=()
if [ "$WITH_PROGRAM" = ON ]; then
  # The desktop program (its command line and loader, and the module with the windows) with its
  # entry, metainfo, icons, man page, bash completion and GNOME Shell extension.
  sizes=(16 22 24 32 48 64 128 256 512)
  expected+=(
    ./usr/bin/fennimar
    ./usr/share/applications/com.fennimar.app.desktop
    ./usr/share/metainfo/com.fennimar.app.metainfo.xml
    ./usr/share/icons/hicolor/scalable/apps/com.fennimar.app.svg
    ./usr/share/man/man1/fennimar.1.gz
    "./usr/$MODULE_DIR/fennimar-desktop.so"
    ./usr/share/bash-completion/completions/fennimar
  )
  extension=./usr/share/gnome-shell/extensions/fennimar@fennimar.com
  for file in metadata.json extension.js core.js interfaces.js icons/fennimar-recording-symbolic.svg \
      icons/fennimar-paused-symbolic.svg icons/fennimar-locked-symbolic.svg; do
    expected+=("$extension/$file")
  done
  for size in "${sizes[@]}"; do
    expected+=("./usr/share/icons/hicolor/${size}x${size}/apps/com.fennimar.app.png")
  done
  binaries+=(usr/bin/fennimar "usr/$MODULE_DIR/fennimar-desktop.so")
fi
listing=$(dpkg-deb -c "$DEB")
actual=$(awk '$1 !~ /^d/ {print $6}' <<<"$listing" | sort)
wanted=$(printf '%s\n' "${expected[@]}" | sort)
[ "$actual" = "$wanted" ] || fail "the package's files differ from the expected ones:
$(diff <(echo "$wanted") <(echo "$actual") || true)"

# Owned by root; programs 0755, other files 0644, folders 0755.
while read -r mode owner _ _ _ path _; do
  [ "$owner" = root/root ] || fail "$path is owned by $owner"
  case "$mode:$path" in
    d*) [ "$mode" = drwxr-xr-x ] || fail "folder $path has mode $mode" ;;
    *:./usr/bin/*) [ "$mode" = -rwxr-xr-x ] || fail "program $path has mode $mode" ;;
    *) [ "$mode" = -rw-r--r-- ] || fail "file $path has mode $mode" ;;
  esac
done <<<"$listing"

# Each PNG is as large as the folder it sits in says, and rendered from the drawing (not empty).
for size in "${sizes[@]+"${sizes[@]}"}"; do
  png=$ROOT/usr/share/icons/hicolor/${size}x${size}/apps/com.fennimar.app.png
  file -b "$png" | grep -q "PNG image data, $size x $size," || fail "$png: $(file -b "$png")"
  colours=$(convert "$png" -alpha on -format '%k' info:)
  [ "$colours" -gt 2 ] || fail "$png has $colours colours: nothing was drawn"
done

# Control fields.
field() { dpkg-deb -f "$DEB" "$1"; }
[ "$(field Package)" = fennimar ] || fail "Package is $(field Package)"
[ "$(field Version)" = "$VERSION" ] || fail "Version is $(field Version), not $VERSION"
[ "$(field Section)" = utils ] || fail "Section is $(field Section)"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture is $(field Architecture)"
[[ "$(field Maintainer)" =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "Maintainer is '$(field Maintainer)'"
[[ "$(field Homepage)" =~ ^https:// ]] || fail "Homepage is '$(field Homepage)'"
[ "$(field Description | wc -l)" -gt 3 ] || fail "the description has no extended part"

# Dependencies: exactly the packages that own the shared libraries the programs link (what
# apt pulls in on a fresh machine) and those loaded at run time (text recognition and its
# English model), never a build tool, a -dev package or Node.
loaded_at_run_time="libtesseract5 tesseract-ocr-eng"
depends=$(field Depends)
[ -n "$depends" ] || fail "the package has no Depends field"
declared=$(tr ',' '\n' <<<"$depends" | sed -E 's/\|.*//; s/\(.*\)//; s/[[:space:]]//g' | sort -u)
grep -E -x '(cmake|ninja-build|make|gcc.*|g\+\+.*|clang.*|pkg-config|nodejs|npm|node-.*|.*-dev)' \
  <<<"$declared" && fail "the package depends on a build tool, a -dev package or Node: $depends"
needed=$(for b in "${binaries[@]}"; do
  objdump -p "$ROOT/$b" | awk '$1 == "NEEDED" {print $2}'
done | sort -u)
# One dpkg -S for all: each library by the path ldconfig gives and by the file it points to,
# with and without /usr in front (merged /usr), as dpkg may know either.
cache=$(ldconfig -p)
paths=()
for lib in $needed; do
  path=$(awk -v lib="$lib" '$1 == lib && /x86-64/ {print $NF; exit}' <<<"$cache")
  [ -n "$path" ] || fail "no library $lib on this machine"
  for p in "$path" "$(readlink -f "$path")"; do
    paths+=("$p" "${p#/usr}" "/usr${p#/usr}")
  done
done
found=$(dpkg -S "${paths[@]}" 2>/dev/null || true)
for lib in $needed; do
  grep -q "/$lib\$" <<<"$found" || fail "no package owns the library $lib"
done
owners=$( (cut -d: -f1 <<<"$found"; tr ' ' '\n' <<<"$loaded_at_run_time") | sort -u)
[ "$declared" = "$owners" ] || fail "Depends ($depends) is not the set of packages owning the linked libraries:
$(diff <(echo "$owners") <(echo "$declared") || true)"
echo "Depends: $depends"

# The programs are stripped.
for b in "${binaries[@]}"; do
  file -b "$ROOT/$b" | grep -q ', stripped' || fail "$b is not stripped: $(file -b "$ROOT/$b")"
done

# No test hook in what is installed: the test probe (a socket that runs scripts in the pages and
# deletes the path it is given) is only in the test build's module.
for b in "${binaries[@]}"; do
  ! grep -q -a FENNIMAR_TEST_PROBE "$ROOT/$b" || fail "$b holds the test probe"
done

# `cmake --install` with DESTDIR and a prefix installs the same files under both.
installed=$(cd "$WORK/destdir/opt/fennimar-test" && find . ! -type d | sort)
packaged=$(sed 's#^\./usr/#./#' <<<"$wanted" | sort)
[ "$installed" = "$packaged" ] || fail "DESTDIR install differs from the package:
$(diff <(echo "$packaged") <(echo "$installed") || true)"
[ -x "$WORK/destdir/opt/fennimar-test/bin/fennimar-bridge" ] || fail "DESTDIR install has no runnable bridge"

# The extracted bridge answers a request, from its own data directory.
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
reply=$(printf '%s\n' '{"id":1,"cmd":"app_info"}' '{"id":2,"cmd":"harness.capture","args":{"text":"installed"}}' \
  '{"id":3,"cmd":"list_clips","args":{"query":{}}}' \
  | env -i PATH=/usr/bin:/bin HOME="$data" FENNIMAR_DATA_DIR="$data/store" "$ROOT/usr/bin/fennimar-bridge")
python3 - "$reply" "$VERSION" "$data/store" <<'PY' || fail "unexpected answers from the extracted bridge:
$reply"
import json, sys
lines = [json.loads(l) for l in sys.argv[1].splitlines()]
replies = {l["id"]: l for l in lines if "id" in l}
assert replies[1]["ok"]["version"] == sys.argv[2], replies[1]
assert replies[1]["ok"]["dataDir"] == sys.argv[3], replies[1]
assert replies[2]["ok"] == "stored", replies[2]
assert [c["preview"] for c in replies[3]["ok"]] == ["installed"], replies[3]
PY
[ -f "$data/store/fennimar.db" ] || fail "the bridge wrote no database into its data directory"
echo "ok: ${#expected[@]} files, modes, control fields, dependencies, DESTDIR install, bridge answers"
