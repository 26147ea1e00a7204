#!/usr/bin/env bash
# The installer under Wine, silent: it puts the program folder under Program Files with
# every file of the bundle, the two Start-menu shortcuts and the uninstall entry; the
# installed zelm-fat32.exe runs from there alone; the uninstaller removes all of it and
# nothing else (a file the person left in the folder stays, and so does the folder).
#   check_installer.sh WORK     (BUILD/windows; inside run_wine_tests.sh: WINEPREFIX set)
set -euo pipefail
work=$1
installer=$(ls "$work"/zelm-usb-inspector-*-setup.exe | head -n 1)
bundle=$work/bundle
drive_c=$WINEPREFIX/drive_c
dir="$drive_c/Program Files/Zelm USB Inspector"
menu="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Zelm USB Inspector"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\ZelmUsbInspector'
fail() { echo "FAIL installer: $*"; exit 1; }
# The uninstaller runs as a copy of itself in TEMP, so `wine` returns before it is done.
wait_for() {  # SECONDS TEST...
  local limit=$1
  shift
  for _ in $(seq 1 "$limit"); do
    "$@" && return 0
    sleep 1
  done
  return 1
}

rm -rf "$dir" "$menu"
wine "$installer" /S
wait_for 60 test -f "$dir/uninstall.exe" || fail "nothing installed in Program Files"
missing=$(cd "$bundle" && find . -type f | while IFS= read -r f; do
  cmp -s "$f" "$dir/$f" || echo "$f"
done)
[ -z "$missing" ] || fail "not installed as built: $missing"
[ -f "$dir/uninstall.exe" ] || fail "no uninstaller"
[ -f "$menu/Zelm USB Inspector.lnk" ] || fail "no Start-menu shortcut"
[ -f "$menu/Uninstall Zelm USB Inspector.lnk" ] || fail "no uninstall shortcut"
wine reg query "$key" /v DisplayVersion 2>/dev/null | grep -q REG_SZ ||
  fail "no uninstall entry in the registry"
usage=$( (unset WINEPATH; wine "C:\\Program Files\\Zelm USB Inspector\\zelm-fat32.exe") 2>&1 || true)
case $usage in
*"usage: zelm-fat32 scan"*) ;;
*) fail "the installed zelm-fat32.exe does not start on its own: $usage" ;;
esac

echo "left by the person" >"$dir/notes.txt"
wine "C:\\Program Files\\Zelm USB Inspector\\uninstall.exe" /S
wait_for 60 test ! -e "$dir/uninstall.exe" || fail "the uninstaller did not finish"
# The registry entry goes last.
wait_for 10 bash -c "! wine reg query '$key' >/dev/null 2>&1" || true
left=$(cd "$dir" && find . -mindepth 1 | sort | tr '\n' ' ')
[ "$left" = "./notes.txt " ] || fail "the uninstaller left or removed the wrong files: $left"
[ ! -e "$menu" ] || fail "the Start-menu folder is still there"
if wine reg query "$key" >/dev/null 2>&1; then
  fail "the uninstall entry is still in the registry"
fi
rm -rf "$dir"
echo "PASS installer: $(basename "$installer") installs $(cd "$bundle" && find . -type f | wc -l)" \
  "files, both shortcuts and the uninstall entry; the uninstaller removes them and keeps the rest"
