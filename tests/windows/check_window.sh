#!/usr/bin/env bash
# The window under Wine on a real (virtual) display, through Qt's Windows platform plugin:
#   1. test_main_window with `-platform windows`: every page from the toolbar, the drive box's
#      empty state ("لا يوجد USB") and the frame, as on Windows;
#   2. the program itself from its folder (only the DLLs and plugins laid next to it; no
#      WINEPATH), with the stand-in PowerShell where the program looks for it answering no
#      USB disk: the window must appear, and its picture is kept (window.png).
#   check_window.sh BUNDLE STANDIN_EXE OUT     (inside run_wine_tests.sh: WINEPREFIX, DISPLAY)
# ZELM_UPDATE_PICTURE=1 also copies the picture to docs/images/windows_wine.png.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
bundle=$1
standin=$2
out=$3
rm -rf "$out"
mkdir -p "$out"
tree=$(dirname "$(dirname "$(dirname "$standin")")")
winpath() { local p=$1; echo "Z:${p//\//\\}"; }

main_window_test=$tree/tests/window/test_main_window.exe
code=0
(cd "$(dirname "$main_window_test")" &&
  timeout -k 10 180 wine "$main_window_test" -platform windows frame_as_built toolbar_shows_pages \
    refresh:none \
    -o "$(winpath "$out/test_main_window.txt"),txt" >"$out/test_main_window.log" 2>&1) || code=$?
totals=$(grep -a '^Totals' "$out/test_main_window.txt" 2>/dev/null || true)
if [ "$code" -ne 0 ] || [ -z "$totals" ]; then
  echo "FAIL window: test_main_window on Wine's display (exit code $code)"
  grep -a -A4 '^FAIL!' "$out/test_main_window.txt" 2>/dev/null | head -30 || true
  exit 1
fi
echo "PASS window: test_main_window with the Windows platform plugin: $totals"

fixed_ps=$WINEPREFIX/drive_c/windows/system32/WindowsPowerShell/v1.0/powershell.exe
mkdir -p "$(dirname "$fixed_ps")"
cp "$standin" "$fixed_ps"
restore_fixed_ps() { rm -f "$fixed_ps"; }
trap restore_fixed_ps EXIT

(unset WINEPATH ZELM_FAKE_PS_DIR
  exec wine "$bundle/zelm-usb-inspector.exe" -platform windows >"$out/program.log" 2>&1) &
program=$!
window=""
for _ in $(seq 1 60); do
  window=$(xwininfo -root -tree 2>/dev/null | grep -a '"Zelm USB Inspector' | grep -v '0x1 ' |
    awk '{print $1}' | head -n 1 || true)
  [ -n "$window" ] && break
  kill -0 "$program" 2>/dev/null || break
  sleep 1
done
if [ -z "$window" ]; then
  echo "FAIL window: the program showed no window under Wine"
  tail -20 "$out/program.log"
  exit 1
fi
# The first paint (and the start-up self-check) settles within a few seconds.
sleep 4
import -window root "$out/screen.png"
import -window "$window" "$out/window.png" 2>/dev/null || cp "$out/screen.png" "$out/window.png"
spread=$(identify -format '%[fx:standard_deviation]' "$out/window.png")
size=$(identify -format '%w %h' "$out/window.png")
kill "$program" 2>/dev/null || true
wait "$program" 2>/dev/null || true
read -r width height <<<"$size"
if [ "$width" -lt 600 ] || [ "$height" -lt 400 ] ||
  awk -v s="$spread" 'BEGIN { exit !(s < 0.01) }'; then
  echo "FAIL window: the picture is ${width}x${height} and nearly one colour (spread $spread)"
  exit 1
fi
echo "PASS window: the program's window under Wine (${width}x${height}, $out/window.png)"
if [ "${ZELM_UPDATE_PICTURE:-0}" = 1 ]; then
  mkdir -p "$root/docs/images"
  cp "$out/window.png" "$root/docs/images/windows_wine.png"
  echo "picture copied to docs/images/windows_wine.png"
fi
