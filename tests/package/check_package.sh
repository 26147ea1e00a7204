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
expect_entry usr/share/man/man1/zelm-usb-inspector.1.gz
expect_entry usr/share/man/man1/zelm-fat32.1.gz
if grep -qE ' \./usr/local/| \./usr/include/' <<<"$listing"; then
  fail "the package carries files outside the system folders"
fi

field() { dpkg-deb -f "$deb" "$1"; }
for dep in util-linux dosfstools exfatprogs gdisk libqt6widgets6 libc6 ca-certificates; do
  grep -qE "(^|[ ,|])$dep( |,|\$)" <<<"$(field Depends)" || fail "Depends lacks $dep: $(field Depends)"
done
[ "$(field Version)" = "$version" ] || fail "the package's version is $(field Version), not $version"
grep -q testdisk <<<"$(field Recommends)" || fail "Recommends lacks testdisk"
for rec in pkexec polkitd; do
  grep -qE "(^|[ ,|])$rec( |,|\$)" <<<"$(field Recommends)" || fail "Recommends lacks $rec"
done
grep -q policykit-1 <<<"$(field Recommends)" && fail "Recommends names the obsolete policykit-1"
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
desktop="$root/usr/share/applications/org.zelm.UsbInspector.desktop"
# One main category, so menus show the entry once.
main_categories="AudioVideo Audio Video Development Education Game Graphics Network Office Science Settings System Utility"
categories=$(sed -n 's/^Categories=//p' "$desktop" | tr ';' ' ')
count=0
for c in $categories; do
  grep -qw -- "$c" <<<"$main_categories" && count=$((count + 1))
done
[ "$count" -eq 1 ] || fail "the menu entry has $count main categories: $categories"

lintian_out=$(lintian --tag-display-limit 0 "$deb" 2>&1)
echo "$lintian_out"
if grep -q '^E:' <<<"$lintian_out"; then
  fail "lintian reports errors"
fi
if grep -qE 'no-manual-page|groff-message|manual-page-for-system-command' <<<"$lintian_out"; then
  fail "lintian finds a command without a good manual page"
fi
# Every option the command's help names is in its manual page.
help=$("$root/usr/bin/zelm-fat32" --help 2>&1)
manual=$(zcat "$root/usr/share/man/man1/zelm-fat32.1.gz")
for option in $(grep -oE -- '--[a-z][a-z-]*' <<<"$help" | sort -u); do
  # roff spells each hyphen of an option as \-
  grep -qF -- "$(sed 's/-/\\-/g' <<<"$option")" <<<"$manual" ||
    fail "the manual page of zelm-fat32 lacks $option"
done
# Debian's hardening: every program is PIE with full RELRO and binds at start, and the
# fortified libc calls reached the build.
fortified=0
for elf in "$root/$prog" "$root/usr/bin/zelm-fat32"; do
  dyn=$(readelf -d "$elf")
  grep -q 'BIND_NOW' <<<"$dyn" || fail "$elf does not bind at start (no -z now)"
  grep -q 'PIE' <<<"$dyn" || fail "$elf is not position independent"
  segments=$(readelf -lW "$elf")
  grep -q GNU_RELRO <<<"$segments" || fail "$elf has no RELRO segment"
  syms=$(nm -D "$elf")
  grep -q '_chk@' <<<"$syms" && fortified=1
done
[ "$fortified" -eq 1 ] || fail "no program calls a fortified libc function (_FORTIFY_SOURCE missing)"

# The menu entry's StartupWMClass is the class the running window carries, so a launcher
# groups the window under its entry.
wm_class=$(sed -n 's/^StartupWMClass=//p' "$desktop")
[ -n "$wm_class" ] || fail "the menu entry has no StartupWMClass"
if command -v Xvfb >/dev/null 2>&1 && command -v xprop >/dev/null 2>&1 &&
   command -v xwininfo >/dev/null 2>&1; then
  display=:$((90 + RANDOM % 400))
  Xvfb "$display" -nolisten tcp -screen 0 1024x768x24 >/dev/null 2>&1 &
  xvfb=$!
  sleep 1
  DISPLAY=$display QT_QPA_PLATFORM=xcb ZELM_NO_ELEVATION=1 timeout 60 "$root/$prog" \
    >"$out/window.log" 2>&1 &
  program=$!
  seen=""
  for _ in $(seq 1 100); do
    id=$(DISPLAY=$display xwininfo -root -tree 2>/dev/null |
      awk '/"Zelm USB Inspector [0-9]/ {print $1; exit}')
    if [ -n "$id" ]; then
      seen=$(DISPLAY=$display xprop -id "$id" WM_CLASS 2>/dev/null)
      [ -n "$seen" ] && break
    fi
    sleep 0.2
  done
  kill "$program" "$xvfb" 2>/dev/null
  wait "$program" "$xvfb" 2>/dev/null
  # WM_CLASS(STRING) = "instance", "class"
  class=$(sed -n 's/^WM_CLASS(STRING) = "[^"]*", "\(.*\)"$/\1/p' <<<"$seen")
  [ "$class" = "$wm_class" ] ||
    fail "the window's class is '$class' ($seen), the menu entry says '$wm_class'"
else
  echo "SKIP: no Xvfb, xprop or xwininfo, so the window's class is not compared with StartupWMClass"
fi

[ "$failures" -eq 0 ] || exit 1
echo "package checks passed"
