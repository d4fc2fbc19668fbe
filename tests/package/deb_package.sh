#!/bin/sh
# Builds the Debian package of this build with CPack, then checks it: the
# program, its SCSI library in the private folder, the tools, the desktop
# entry and the icon are in it; it depends on Qt 6 (with its platform
# plugins) and SDL2; and the unpacked tools find the library where the
# package puts it.
# Usage: deb_package.sh CPACK_CONFIG
set -eu
config=$1
for tool in cpack dpkg-deb dpkg-shlibdeps; do
  command -v $tool >/dev/null || { echo "$tool is missing"; exit 77; }
done
work=$(mktemp -d)
trap 'status=$?; rm -rf "$work"; exit $status' EXIT
fail() {
  echo "FAILED: $*" >&2
  exit 1
}

cpack -G DEB --config "$config" -B "$work/out" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack failed"; }
set -- "$work"/out/tonvik_*.deb
[ $# -eq 1 ] && [ -f "$1" ] || fail "no single tonvik_*.deb in $(ls "$work/out")"
deb=$1

dpkg-deb -c "$deb" | awk '{ print $NF }' | sed 's|^\./|/|' >"$work/contents"
for path in /usr/bin/tonvik /usr/bin/tonvik-drives /usr/bin/tonvik-demodisc /usr/lib/tonvik/libwnaspi32.so \
  /usr/share/applications/tonvik.desktop /usr/share/icons/hicolor/32x32/apps/tonvik.png \
  /usr/share/metainfo/invalid.tonvik.Tonvik.metainfo.xml; do
  grep -qx "$path" "$work/contents" || fail "$path is not in the package: $(cat "$work/contents")"
done
# Software centres list the player from the metainfo file as it installs.
if command -v appstreamcli >/dev/null; then
  dpkg-deb -x "$deb" "$work/root"
  appstreamcli validate --no-net "$work/root/usr/share/metainfo/invalid.tonvik.Tonvik.metainfo.xml" ||
    fail "the installed metainfo file does not validate"
fi
# Nothing outside /usr, and the library only in its private folder.
grep -v '^/usr/' "$work/contents" | grep -v '^/$' && fail "files outside /usr"
[ "$(grep -c 'libwnaspi32' "$work/contents")" -eq 1 ] || fail "the SCSI library is in more than one place"

[ "$(dpkg-deb -f "$deb" Package)" = tonvik ] || fail "the package is not named tonvik"
depends=$(dpkg-deb -f "$deb" Depends)
for package in libqt6widgets6 libqt6gui6 libqt6core6 qt6-qpa-plugins libsdl2-2.0-0 libc6 libstdc++6; do
  echo "$depends" | tr ',' '\n' | grep -q "^ *$package\( \|$\)" || fail "Depends does not name $package: $depends"
done
echo "$depends" | grep -q "tonvik" && fail "the package depends on itself: $depends"

# Unpacked, the installed tool finds the library in ../lib/tonvik.
dpkg-deb -x "$deb" "$work/root"
"$work/root/usr/bin/tonvik-demodisc" "$work/disc" --seconds 2 >/dev/null
listing=$(env TONVIK_REAL_DRIVES=0 TONVIK_VIRTUAL_DRIVES="$work/disc/demo.cue" \
  "$work/root/usr/bin/tonvik-drives" 2>&1) || fail "tonvik-drives from the package failed: $listing"
echo "$listing" | grep -q 'TONVIK Virtual CD-ROM' || fail "tonvik-drives from the package lists no drive: $listing"
# Without the library there, it has none (so it was not taken from elsewhere).
rm "$work/root/usr/lib/tonvik/libwnaspi32.so"
listing=$(env TONVIK_REAL_DRIVES=0 TONVIK_VIRTUAL_DRIVES="$work/disc/demo.cue" \
  "$work/root/usr/bin/tonvik-drives" 2>&1) && fail "tonvik-drives ran without its library: $listing"
echo "deb_package: passed"
