#!/usr/bin/env bash
# The installer under Wine, silent: it puts the program folder under Program Files with
# every file of the bundle, the two Start-menu shortcuts and the uninstall entry; the
# installed zelm-fat32.exe runs from there alone; the uninstaller removes all of it and
# nothing else (a file the person left in the folder stays, and so does the folder). Then once
# per language: the recorded language, and an uninstaller in the other language.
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
# English: Wine takes C.UTF-8 for US English.
LANG=C.UTF-8 LC_ALL=C.UTF-8 wine "$installer" /S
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

# Either language: a silent install takes the user's language (the locale under Wine) and
# records it for the uninstaller; the uninstaller, run in the other language, still leaves no
# Start-menu folder and no shortcut behind. Wine needs a UTF-8 locale the C library has, or
# it cannot spell an Arabic file name: the Arabic one is made here, in the work folder.
locales=$work/installer-locales
mkdir -p "$locales"
if [ ! -d "$locales/ar_SA.UTF-8" ] && command -v localedef >/dev/null; then
  localedef -i ar_SA -f UTF-8 "$locales/ar_SA.UTF-8" >/dev/null 2>&1 || true
fi
pairs=("C.UTF-8 1033 Uninstall")
if [ -d "$locales/ar_SA.UTF-8" ]; then
  pairs+=("ar_SA.UTF-8 1025 إزالة")
else
  echo "SKIP installer in Arabic: localedef could not make ar_SA.UTF-8 (glibc's locale sources)"
fi
languages=""
for pair in "${pairs[@]}"; do
  read -r locale id word <<<"$pair"
  other=C.UTF-8
  [ "$locale" = "$other" ] && other=ar_SA.UTF-8
  export LOCPATH=$locales
  LANG=$locale LC_ALL=$locale wine "$installer" /S
  wait_for 60 test -f "$dir/uninstall.exe" || fail "$locale: nothing installed"
  recorded=$(wine reg query "$key" /v InstallerLanguage 2>/dev/null | tr -d '\r' |
    awk '$1 == "InstallerLanguage" { print $3 }' || true)
  [ "$recorded" = "$id" ] || fail "$locale: the install recorded language '$recorded', not $id"
  [ -f "$menu/$word Zelm USB Inspector.lnk" ] ||
    fail "$locale: no uninstall shortcut in the install's language: $(ls "$menu" 2>&1 | tr '\n' ' ')"
  LANG=$other LC_ALL=$other wine "C:\\Program Files\\Zelm USB Inspector\\uninstall.exe" /S
  wait_for 60 test ! -e "$dir/uninstall.exe" || fail "$locale: the uninstaller did not finish"
  wait_for 10 test ! -e "$menu" ||
    fail "$locale install, $other uninstall: left in the Start menu: $(ls "$menu" | tr '\n' ' ')"
  wait_for 10 bash -c "! wine reg query '$key' >/dev/null 2>&1" || fail "$locale: entry left"
  rm -rf "$dir"
  languages="$languages $id"
done
unset LOCPATH
echo "PASS installer: $(basename "$installer") installs $(cd "$bundle" && find . -type f | wc -l)" \
  "files, both shortcuts and the uninstall entry; the uninstaller removes them and keeps the rest;" \
  "silent installs record their language ($languages ) and either uninstaller empties the Start menu"
