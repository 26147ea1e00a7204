#!/bin/bash
# The shortcut-worm pattern on a FAT32 stick as Linux mounts it: the hidden attribute, set
# by mattrib, is no dot name there. Boots the real-kernel guest with the stick over USB,
# mounts it with vfat and runs scan_probe on it (with this host's Qt libraries, the same
# Debian release as the guest's).
# Usage: vm_fat_hidden_folder.sh PROBE VMTEST_DIR
set -euo pipefail
probe=$1
vmtest=$2
if ! command -v qemu-system-x86_64 >/dev/null || [ ! -x "$vmtest/run_in_guest.sh" ]; then
  echo "SKIP: no qemu-system-x86_64 or no real-kernel harness at $vmtest; FAT attribute check not run"
  exit 77
fi
work=$(mktemp -d /tmp/zelm-scan-vm.XXXXXX)
trap 'rm -rf "$work"' EXIT
export MTOOLS_SKIP_CHECK=1 LC_ALL=C

img=$work/stick.img
truncate -s 64M "$img"
mkfs.fat -F 32 -n ZELMSCAN "$img" >/dev/null
printf 'x' > "$work/f"
mmd -i "$img" ::/Photos ::/Docs ::/Music
mcopy -i "$img" "$work/f" ::/Photos/a.jpg
mcopy -i "$img" "$work/f" ::/Photos.lnk     # beside the hidden folder: the worm's decoy
mcopy -i "$img" "$work/f" ::/DOCS.EXE       # beside a visible folder: the user's own
mcopy -i "$img" "$work/f" ::/Music.txt      # not a shortcut or program
mattrib -i "$img" +h ::/Photos
mattrib -i "$img" +h ::/Music

share=$work/share
mkdir -p "$share/lib"
cp "$probe" "$share/scan_probe"
# The probe's libraries, but the C library and the loader, which the guest has itself.
ldd "$probe" | awk '/=> \//{print $3}' | grep -v -E '/(libc|libm|ld-linux[^/]*|libpthread|libdl|librt)\.so' \
  | xargs -r cp -L -t "$share/lib"

out=$("$vmtest/run_in_guest.sh" --share "$share:/zshare" --stick "$img" -- sh -c \
  'mkdir -p /mnt/stick && mount -t vfat -o ro /dev/sda /mnt/stick &&
   LD_LIBRARY_PATH=/zshare/lib /zshare/scan_probe /mnt/stick; rc=$?; umount /mnt/stick; exit $rc')
echo "$out"
expected="pattern /mnt/stick/Photos.lnk|/mnt/stick/Photos"
[ "$(echo "$out" | grep '^pattern' || true)" = "$expected" ] || {
  echo "FAIL: expected exactly: $expected"; exit 1; }
echo "$out" | grep -q '^file .lnk /mnt/stick/Photos.lnk$' || { echo "FAIL: decoy not listed"; exit 1; }
echo "$out" | grep -q '^file .exe /mnt/stick/DOCS.EXE$' || { echo "FAIL: DOCS.EXE not listed"; exit 1; }
echo "OK: the FAT hidden attribute is read through the Linux mount"
