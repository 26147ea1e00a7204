#!/usr/bin/env bash
# zelm-fat32 for Windows under Wine against the Linux build on the same FAT32 images: `scan`
# and `scan | restore` must give the same bytes on standard output and standard error (lines
# end in LF on both; no CR LF), the same exit codes and the same restored files. One image
# and its output folder have Arabic names, which must reach the Windows program whole; rows
# with CR LF line ends restore on Windows as LF rows do.
#   check_fat32_cli.sh LINUX_ZELM_FAT32 WINDOWS_ZELM_FAT32_EXE WORK
# Needs mkfs.fat, mtools and a working `wine` (run_wine_tests.sh sets it up).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
linux_cli=$1
windows_cli=$2
work=$3
export LC_ALL=C.UTF-8 MTOOLS_SKIP_CHECK=1
rm -rf "$work"
mkdir -p "$work/files"
cd "$work"

# Contents: a small text, a three-cluster photo, a folder with a deleted file inside, a
# long name; some deleted, one left.
printf 'hello from the stick\r\n' >files/NOTE.TXT
head -c 1500 /dev/urandom >files/PHOTO.JPG
head -c 700 /dev/urandom >files/inner.bin
printf 'kept' >files/KEEP.TXT
printf 'a long file name\n' >"files/A rather long file name.txt"
make_volume() {  # IMAGE OFFSET -> the mtools image argument
  "$root/tests/fixtures/make_fat32_image.sh" "$1" -S 512 -s 1 -m 40 -o "$2"
}
fill_volume() {
  local m=$1
  mcopy -i "$m" files/NOTE.TXT files/PHOTO.JPG files/KEEP.TXT "files/A rather long file name.txt" ::/
  mmd -i "$m" ::/DCIM
  mcopy -i "$m" files/inner.bin ::/DCIM/
  mdel -i "$m" ::/DCIM/inner.bin
  mdel -i "$m" ::/NOTE.TXT ::/PHOTO.JPG "::/A rather long file name.txt"
}
fill_volume "$(make_volume plain.img 0)"
fill_volume "$(make_volume partitioned.img 1048576)"
cp plain.img "صورة.img"

failures=0
compare() {  # NAME: linux/NAME.* against windows/NAME.*
  local name=$1 kind
  for kind in out err code; do
    if ! cmp -s "linux/$name.$kind" "windows/$name.$kind"; then
      echo "FAIL fat32 CLI $name: standard ${kind/code/exit code} differs (linux / windows):"
      diff <(od -c "linux/$name.$kind") <(od -c "windows/$name.$kind") | head -10
      failures=$((failures + 1))
    fi
  done
}
run_both() {  # NAME ARGS...: one zelm-fat32 run of each build, from its own folder
  local name=$1
  shift
  local side cli code
  for side in linux windows; do
    mkdir -p "$side"
    cli=$linux_cli
    [ "$side" = windows ] && cli="wine $windows_cli"
    code=0
    (cd "$side" && $cli "$@" >"$name.out" 2>"$name.err") || code=$?
    echo "$code" >"$side/$name.code"
  done
  compare "$name"
}
restore_both() {  # NAME IMAGE OUT [OFFSET]
  local name=$1 image=$2 out=$3 offset=${4:-0} side code
  for side in linux windows; do
    mkdir -p "$side"
    code=0
    if [ "$side" = linux ]; then
      (cd "$side" && "$linux_cli" restore "../$image" --out "$out" --offset "$offset" \
        <"../linux/scan-$image.out" >"$name.out" 2>"$name.err") || code=$?
    else
      (cd "$side" && wine "$windows_cli" restore "../$image" --out "$out" --offset "$offset" \
        <"../linux/scan-$image.out" >"$name.out" 2>"$name.err") || code=$?
    fi
    echo "$code" >"$side/$name.code"
  done
  compare "$name"
  if ! diff -r "linux/$out" "windows/$out" >/dev/null; then
    echo "FAIL fat32 CLI $name: the restored files differ"
    diff -r "linux/$out" "windows/$out" | head -10
    failures=$((failures + 1))
  fi
}

run_both scan-plain.img scan ../plain.img
run_both scan-partitioned.img scan ../partitioned.img --offset 1048576
run_both "scan-صورة.img" scan "../صورة.img"
run_both scan-missing scan ../missing.img
run_both scan-letter scan 'E:'
run_both scan-root scan 'C:\'
run_both usage
restore_both restore-plain plain.img restored
restore_both restore-partitioned partitioned.img restored-partitioned 1048576
restore_both "restore-arabic" "صورة.img" "مسترجع"

# Rows saved with CR LF (a Windows editor, a PowerShell pipe) restore as the LF rows do on
# Linux: standard input stays in text mode on Windows.
sed 's/$/\r/' linux/scan-plain.img.out >rows-crlf.txt
mkdir -p crlf
code=0
(cd crlf && wine "$windows_cli" restore ../plain.img --out restored <../rows-crlf.txt \
  >restore-crlf.out 2>restore-crlf.err) || code=$?
if [ "$code" -ne 0 ] || ! cmp -s crlf/restore-crlf.out linux/restore-plain.out ||
  ! diff -r crlf/restored linux/restored >/dev/null; then
  echo "FAIL fat32 CLI: rows with CR LF on Windows restore differently (exit code $code)"
  diff crlf/restore-crlf.out linux/restore-plain.out | head -10
  failures=$((failures + 1))
fi

rows=$(grep -c . linux/scan-plain.img.out || true)
if [ "$rows" -lt 4 ]; then
  echo "FAIL fat32 CLI: the plain image gave $rows rows, expected the 4 deleted files"
  failures=$((failures + 1))
fi
if grep -q $'\r' linux/*.out windows/*.out windows/*.err; then
  echo "FAIL fat32 CLI: a CR in the output"
  failures=$((failures + 1))
fi
if [ "$failures" -gt 0 ]; then
  exit 1
fi
echo "PASS fat32 CLI: scan and restore give the same bytes on Windows (Wine) and Linux" \
  "($rows rows, $(find linux/restored -type f | wc -l) files restored, Arabic paths included)"
