#!/usr/bin/env bash
# make test-windows: the Windows build under Wine.
#   tests/windows/run_wine_tests.sh BUILD
# Builds the Windows programs, their installer, and the QtTest programs of
# tests/windows/wine_tests.txt (scripts/windows_build.sh), then, with one wineserver and one
# Xvfb display for everything:
#   - each QtTest program (offscreen, `-o FILE,txt`; QtTest on Windows logs to the debugger)
#     with its own time-out; every skipped case is printed with its reason;
#   - check_fat32_cli.sh: zelm-fat32.exe against the Linux build, byte for byte;
#   - check_probe_cli.sh: zelm-fat32.exe probe on \\.\PhysicalDrive7, a loop device mapped in the prefix;
#   - check_window.sh: the real window on Wine's display, every page, and its picture;
#   - check_installer.sh: the installer and uninstaller, silent.
# JOBS runs that many tests side by side (default: cores). Needs the Linux build in BUILD.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:?usage: run_wine_tests.sh BUILD}" && pwd)
jobs=${JOBS:-$(nproc)}
work=$build/windows
tree=$work/build
list=$root/tests/windows/wine_tests.txt
results=$work/wine-results
started=$(date +%s)

for tool in wine wineserver wineboot Xvfb; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/setup.sh test"; exit 1; }
done
[ -x "$build/app/zelm-fat32" ] || { echo "no Linux build in $build: run make build first"; exit 1; }

mapfile -t tests < <(sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "$list" | awk '{print $1}')
# Programs left out for now say so, with their reason.
sed -n 's/^# SKIP /SKIP: /p' "$list"
echo "== Building for Windows"
"$root/scripts/windows_build.sh" "$build"
"$root/scripts/windows_build.sh" "$build" zelm_ps_standin "${tests[@]}"
qt=$("$root/scripts/windows_qt.sh" "$work")
built=$(date +%s)

export WINEPREFIX=$work/wineprefix WINEARCH=win64 WINEDEBUG=-all
# No Mono or Gecko download prompts: nothing here needs them.
export WINEDLLOVERRIDES="mscoree,mshtml="
mingw_dll=$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)
winpthread=$(x86_64-w64-mingw32-g++-posix -print-file-name=libwinpthread-1.dll)
winpath() { local p=$1; echo "Z:${p//\//\\}"; }
export WINEPATH="$(winpath "$qt/bin");$(winpath "$(dirname "$mingw_dll")");$(winpath "$(dirname "$(readlink -f "$winpthread")")")"

# One virtual display for the whole run: a GUI start after a display-less Wine session
# would otherwise land on no display.
xvfb_log=$work/xvfb.log
exec 7< <(Xvfb -displayfd 1 -screen 0 1280x900x24 -nolisten tcp 2>"$xvfb_log")
xvfb_pid=$!
read -r -t 20 display <&7 || { echo "Xvfb did not start:"; cat "$xvfb_log"; exit 1; }
export DISPLAY=:$display
cleanup() {
  wineserver -k 2>/dev/null || true
  kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT

if [ ! -f "$WINEPREFIX/.zelm-ready" ]; then
  echo "== Making the Wine prefix $WINEPREFIX"
  rm -rf "$WINEPREFIX"
  wineboot --init >/dev/null 2>&1
  wineserver -w
  # Wine leaves QT_* variables of the Linux side out of a program's environment; the
  # prefix's own environment carries the platform for the tests (the window check asks for
  # the real one on its command line).
  wine reg add 'HKCU\Environment' /v QT_QPA_PLATFORM /t REG_SZ /d offscreen /f >/dev/null
  wineserver -w
  touch "$WINEPREFIX/.zelm-ready"
fi
wineserver -p
# Wine's own powershell.exe is a stub that prints nothing and exits 0; the runner tests
# need the fixed path empty (the engine runner then finds the stand-in on PATH, and "not
# found" can happen). check_window.sh puts the stand-in there for the window.
fixed_ps=$WINEPREFIX/drive_c/windows/system32/WindowsPowerShell/v1.0/powershell.exe
rm -f "$fixed_ps"

rm -rf "$results"
mkdir -p "$results"
run_one() {  # NAME TIME-OUT
  local name=$1 limit=$2 exe code
  exe=$(find "$tree/tests" -name "$name.exe" -print -quit)
  [ -n "$exe" ] || { echo "FAIL $name: not built" >"$results/$name.summary"; return; }
  code=0
  (cd "$(dirname "$exe")" &&
    timeout -k 10 "$limit" wine "$exe" -o "Z:${results//\//\\}\\$name.txt,txt" \
      >"$results/$name.log" 2>&1) || code=$?
  {
    local totals
    totals=$(grep -a '^Totals' "$results/$name.txt" 2>/dev/null | head -n 1)
    if [ "$code" -eq 124 ] || [ "$code" -eq 137 ]; then
      echo "FAIL $name: timed out after $limit s"
    elif [ "$code" -ne 0 ] || [ -z "$totals" ]; then
      echo "FAIL $name: exit code $code; ${totals:-no totals}"
      grep -a -A4 '^FAIL!' "$results/$name.txt" 2>/dev/null | head -40
      [ -n "$totals" ] || tail -20 "$results/$name.log"
    else
      echo "PASS $name: $totals"
    fi
    grep -a '^SKIP' "$results/$name.txt" 2>/dev/null | sed 's/^/     /' || true
  } >"$results/$name.summary"
}
export -f run_one
export tree results

echo "== QtTest programs under Wine ($jobs at a time)"
sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "$list" |
  xargs -P "$jobs" -L 1 bash -c 'run_one "$0" "$1"'
failures=0
for name in "${tests[@]}"; do
  cat "$results/$name.summary"
  grep -q '^PASS' "$results/$name.summary" || failures=$((failures + 1))
done
tested=$(date +%s)

echo "== Checks of the programs under Wine"
for check in check_fat32_cli check_probe_cli check_window check_installer; do
  code=0
  case $check in
  check_fat32_cli)
    bash "$root/tests/windows/check_fat32_cli.sh" "$build/app/zelm-fat32" \
      "$tree/app/zelm-fat32.exe" "$results/fat32_cli" || code=$?
    ;;
  check_probe_cli)
    bash "$root/tests/windows/check_probe_cli.sh" "$tree/app/zelm-fat32.exe" \
      "$tree/tests/windows/zelm_ps_standin.exe" "$results/probe_cli" || code=$?
    ;;
  check_window)
    bash "$root/tests/windows/check_window.sh" "$work/bundle" \
      "$tree/tests/windows/zelm_ps_standin.exe" "$results/window" || code=$?
    ;;
  check_installer)
    bash "$root/tests/windows/check_installer.sh" "$work" || code=$?
    ;;
  esac
  [ "$code" -eq 0 ] || { echo "FAIL $check"; failures=$((failures + 1)); }
done
ended=$(date +%s)
echo "== Windows tests: build $((built - started)) s, QtTest programs $((tested - built)) s," \
  "checks $((ended - tested)) s, total $((ended - started)) s"
if [ "$failures" -gt 0 ]; then
  echo "$failures Windows test(s) failed; results in $results"
  exit 1
fi
echo "All Windows tests passed under Wine (results in $results)"
