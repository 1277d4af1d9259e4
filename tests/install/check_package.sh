#!/bin/bash
# Builds the Debian package from a built tree into a scratch folder and checks
# its control fields, its file list, the launcher entry inside it and lintian's
# verdict.
# Usage: check_package.sh BUILD_DIR VERSION HAS_TRAY_PROGRAM HAS_SOUND HAS_ICON
set -euo pipefail
build=$1 version=$2 hasTray=$3 hasSound=$4 hasIcon=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

cpack -G DEB -B "$work" --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; echo "FAIL: cpack"; exit 1; }
deb=$(ls "$work"/vandrel_*.deb)
echo "package: $(basename "$deb")"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = vandrel ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version-1" ] || fail "Version is '$(field Version)', not $version-1"
[ "$(field Section)" = mail ] || fail "Section is '$(field Section)'"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture is '$(field Architecture)'"
[[ "$(field Maintainer)" =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "Maintainer '$(field Maintainer)' is not 'Name <address>'"
[ -n "$(field Description)" ] || fail "no Description"
depends=$(field Depends)
declared() { [[ ", $depends," == *", $1 "* || ", $depends," == *", $1,"* ]]; }
needed="libc6 libqt6core6 libssl3 libgmime-3.0-0 qt6-qpa-plugins"
[ "$hasTray" = 1 ] && needed="$needed libqt6widgets6 libqt6gui6"
for lib in $needed; do
  declared "$lib" || fail "Depends lacks $lib: $depends"
done

dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$work/files"
expected="/usr/bin/vandrel-check /usr/share/applications/vandrel.desktop
  /usr/share/doc/vandrel/README.md /usr/share/doc/vandrel/guide.html /usr/share/doc/vandrel/copyright
  /usr/share/doc/vandrel/changelog.Debian.gz /usr/share/man/man1/vandrel-check.1.gz
  /usr/share/vandrel/translations/vandrel_de.qm /usr/share/vandrel/translations/vandrel_fr.qm"
[ "$hasTray" = 1 ] && expected="$expected /usr/bin/vandrel /usr/share/man/man1/vandrel.1.gz"
[ "$hasSound" = 1 ] && expected="$expected /usr/share/vandrel/Notification.wav"
if [ "$hasIcon" = 1 ]; then
  expected="$expected /usr/share/icons/hicolor/scalable/apps/vandrel.svg"
  for size in 16 24 32 48 64 128 256; do
    expected="$expected /usr/share/icons/hicolor/${size}x${size}/apps/vandrel.png"
  done
fi
for file in $expected; do
  grep -qxF "$file" "$work/files" || fail "missing $file"
done
# Nothing outside /usr, and no build or test leftovers.
grep -v '^/usr/' "$work/files" | grep -vxF '/' && fail "files outside /usr"
grep -E '/(include|lib)/|test|bench' "$work/files" && fail "build or test files packaged"

dpkg-deb -x "$deb" "$work/root"
desktop-file-validate "$work/root/usr/share/applications/vandrel.desktop" || fail "launcher entry invalid"
if [ "$hasIcon" = 1 ]; then
  for size in 16 48 256; do
    png="$work/root/usr/share/icons/hicolor/${size}x${size}/apps/vandrel.png"
    [ "$(file -b "$png" | grep -o "$size x $size")" = "$size x $size" ] || fail "icon $size: $(file -b "$png")"
  done
fi
for exe in "$work"/root/usr/bin/*; do
  file -b "$exe" | grep -q 'not stripped' && fail "$(basename "$exe") is not stripped"
  # Every shared library the program loads comes from a declared package.
  for so in $(readelf -d "$exe" | sed -n 's/.*Shared library: \[\(.*\)\]/\1/p'); do
    path=$(ldconfig -p | awk -v so="$so" '$1 == so && /x86-64/ {print $NF}' | head -1 || true)
    owner=$( (dpkg -S "$path" || dpkg -S "/usr$path") 2>/dev/null | head -1 | cut -d: -f1 || true)
    [ -n "$owner" ] || { fail "$(basename "$exe"): no package owns $so"; continue; }
    declared "$owner" || fail "$(basename "$exe") loads $so of $owner, which Depends lacks"
  done
done

# lintian: errors fail, warnings are shown.
lintian --fail-on error --suppress-tags initial-upload-closes-no-bugs "$deb" 2>&1 |
  grep -v 'running with root privileges' | tee "$work/lintian.log" || true
grep -q '^E:' "$work/lintian.log" && fail "lintian reports errors"

[ "$failures" = 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "package checks passed"
