#!/usr/bin/env bash
# Builds the .deb from the built tree, then checks where its files go, its dependencies, the
# polkit action's path, that the package, its changelog and the program carry the project's
# version, and what lintian, desktop-file-validate and appstreamcli say.
#   check_package.sh CPACK BUILD_DIR VERSION
set -uo pipefail
cpack=$1
build=$2
version=$3
for tool in dpkg-deb lintian desktop-file-validate appstreamcli; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: $tool is not installed, so the Debian package is not checked here"
    exit 77
  fi
done
export LC_ALL=C
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

if ! "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1; then
  cat "$out/cpack.log"
  echo "FAIL: cpack could not build the package"
  exit 1
fi
deb=$(ls "$out"/*.deb)
echo "package: $(basename "$deb")"

listing=$(dpkg-deb -c "$deb")
expect_entry() {
  grep -qE " \./$1( |\$)" <<<"$listing" || fail "the package has no $1"
}
prog=usr/lib/zelm-usb-inspector/zelm-usb-inspector
expect_entry "$prog"
expect_entry usr/lib/zelm-usb-inspector/assets/zelm_usb.ico
expect_entry usr/bin/zelm-fat32
grep -qE " \./usr/bin/zelm-usb-inspector -> \.\./lib/zelm-usb-inspector/zelm-usb-inspector$" \
  <<<"$listing" || fail "usr/bin/zelm-usb-inspector is not a link to the program"
for size in 16 24 32 48 64 128 256; do
  expect_entry "usr/share/icons/hicolor/${size}x${size}/apps/zelm-usb-inspector.png"
done
expect_entry usr/share/applications/org.zelm.UsbInspector.desktop
expect_entry usr/share/metainfo/org.zelm.UsbInspector.metainfo.xml
expect_entry usr/share/polkit-1/actions/org.zelm.UsbInspector.policy
expect_entry usr/share/doc/zelm-usb-inspector/copyright
expect_entry usr/share/doc/zelm-usb-inspector/changelog.gz
if grep -qE ' \./usr/local/| \./usr/include/' <<<"$listing"; then
  fail "the package carries files outside the system folders"
fi

field() { dpkg-deb -f "$deb" "$1"; }
for dep in util-linux dosfstools exfatprogs gdisk libqt6widgets6 libc6; do
  grep -qE "(^|[ ,|])$dep( |,|\$)" <<<"$(field Depends)" || fail "Depends lacks $dep: $(field Depends)"
done
[ "$(field Version)" = "$version" ] || fail "the package's version is $(field Version), not $version"
grep -q testdisk <<<"$(field Recommends)" || fail "Recommends lacks testdisk"
grep -q clamav <<<"$(field Suggests)" || fail "Suggests lacks clamav"

root="$out/root"
dpkg-deb -x "$deb" "$root"
policy="$root/usr/share/polkit-1/actions/org.zelm.UsbInspector.policy"
grep -q "<annotate key=\"org.freedesktop.policykit.exec.path\">/$prog</annotate>" "$policy" ||
  fail "the polkit action does not name /$prog"
grep -q '<allow_active>auth_admin_keep</allow_active>' "$policy" ||
  fail "the polkit action does not keep the authorisation"
# Icons are the size their folder says: PNG width and height, big-endian, at bytes 16..23.
for size in 16 256; do
  png="$root/usr/share/icons/hicolor/${size}x${size}/apps/zelm-usb-inspector.png"
  dims=$(od -An -tu1 -j16 -N8 "$png" | tr -s ' ')
  want=$(printf ' 0 0 %d %d 0 0 %d %d' $((size / 256)) $((size % 256)) $((size / 256)) $((size % 256)))
  [ "$dims" = "$want" ] || fail "$png is not ${size}x${size} ($dims)"
done
[ -x "$root/$prog" ] || fail "the program is not executable"
changes=$(gzip -dc "$root/usr/share/doc/zelm-usb-inspector/changelog.gz" | head -n1)
grep -qF "zelm-usb-inspector ($version) " <<<"$changes" ||
  fail "the changelog's newest entry is not $version: $changes"

if ! desktop-file-validate "$root/usr/share/applications/org.zelm.UsbInspector.desktop"; then
  fail "desktop-file-validate refused the menu entry"
fi
if ! appstreamcli validate --no-net "$root/usr/share/metainfo/org.zelm.UsbInspector.metainfo.xml"; then
  fail "appstreamcli refused the metainfo file"
fi
lintian_out=$(lintian --tag-display-limit 0 "$deb" 2>&1)
echo "$lintian_out"
if grep -q '^E:' <<<"$lintian_out"; then
  fail "lintian reports errors"
fi

[ "$failures" -eq 0 ] || exit 1
echo "package checks passed"
