#!/bin/bash
# The Linux quick format on a real kernel: an emulated USB stick in the vmtest guest is
# formatted by the program's own code (zelm-format-probe), then checked from the host:
# one GPT partition of the Windows basic data type, exFAT that fsck.exfat accepts, label
# ZELM; its mounted old volume is named and unmounted first. In the same guest the root disk, declared a USB disk, must be refused (SAFETY).
#
#   tests/vm/check_format.sh [BUILD_DIR] [VMTEST_DIR]   (or ZELM_BUILD_DIR, ZELM_VMTEST, as
#                                                      make test-vm passes them)
#
# Skips (exit 77, one line) when qemu or the vmtest harness is not here.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-${ZELM_BUILD_DIR:-$here/build}}" && pwd)
vmtest=${2:-${ZELM_VMTEST:-$here/../shared/vmtest}}
probe=$build/tests/format/zelm-format-probe
if ! command -v qemu-system-x86_64 >/dev/null || [ ! -x "$vmtest/run_in_guest.sh" ]; then
    echo "check_format: SKIP (no qemu-system-x86_64 or no vmtest harness at $vmtest)"
    exit 77
fi
for t in sgdisk fsck.exfat blkid; do
    command -v "$t" >/dev/null || { echo "check_format: SKIP ($t missing)"; exit 77; }
done
[ -x "$probe" ] || { echo "check_format: FAIL (build $probe first)"; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/zelm-check-format.XXXXXX")
trap '[ -n "${ZELM_KEEP:-}" ] || rm -rf "$work"' EXIT
# The guest has no Qt: the probe travels with the libraries it links, less the C library.
mkdir -p "$work/share/lib"
cp "$probe" "$work/share/"
ldd "$probe" | awk '/=> \// { print $3 }' | while read -r lib; do
    case $(basename "$lib") in libc.so*|libm.so*|ld-linux*|libpthread*|libdl*|librt*) ;;
        *) cp -L "$lib" "$work/share/lib/" ;; esac
done
# An old FAT32 stick with data, as the user brings it.
stick=$work/stick.img
truncate -s 256M "$stick"
mkfs.fat -F 32 -n OLDSTICK "$stick" >/dev/null
cat >"$work/share/run.sh" <<'GUEST'
set -u
export LD_LIBRARY_PATH=$PWD/lib QT_QPA_PLATFORM=offscreen
echo "== root disk declared USB"
./zelm-format-probe format-as-usb /dev/vda quick; echo "rc=$?"
echo "== stick"
mkdir -p /mnt/old && mount -t vfat /dev/sda /mnt/old
./zelm-format-probe target 0; echo "rc=$?"
./zelm-format-probe format 0 quick; echo "rc=$?"
sync
GUEST
out=$work/guest.txt
if ! "$vmtest/run_in_guest.sh" --share "$work/share:/zelm" --cwd /zelm --stick "$stick" \
        --script "$work/share/run.sh" >"$out" 2>&1; then
    cat "$out"; echo "check_format: FAIL (guest run)"; exit 1
fi
fail() { cat "$out"; echo "check_format: FAIL ($1)"; exit 1; }
# The root disk: refused before anything ran.
sed -n '/== root disk/,/== stick/p' "$out" | grep -q '^SAFETY' || fail "root disk not refused"
sed -n '/== root disk/,/== stick/p' "$out" | grep -q 'rc=1' || fail "root disk run did not fail"
sed -n '/== root disk/,/== stick/p' "$out" | grep -q 'wipefs' && fail "a tool ran on the root disk"
grep -q '"BusType":"USB"' "$out" || fail "stick not seen as USB"
sed -n '/== stick/,$p' "$out" | grep -q '"Drive":"/mnt/old","FileSystem":"FAT32","Label":"OLDSTICK"' ||
    fail "the stick's mounted volume is not named"
sed -n '/== stick/,$p' "$out" | grep -q '^\$ umount /mnt/old' || fail "the mounted volume was not unmounted"
sed -n '/== stick/,$p' "$out" | grep -q '^\$ mkfs.exfat -L ZELM /dev/sda1' || fail "no mkfs.exfat on sda1"
[ "$(sed -n '/== stick/,$p' "$out" | grep -c 'rc=0')" = 2 ] || fail "stick format failed"

# From the host: the table, the type, the file system and its label.
table=$(sgdisk -p "$stick")
echo "$table" | grep -Eq '^ +1 +2048 +[0-9]+ .* 0700 ' || fail "no basic data partition 1: $table"
echo "$table" | grep -Eq '^ +2 ' && fail "more than one partition"
sgdisk -i 1 "$stick" | grep -q 'EBD0A0A2-B9E5-4433-87C0-68B6B72699C7' || fail "partition type"
first=$(echo "$table" | awk '$1 == 1 { print $2 }')
last=$(echo "$table" | awk '$1 == 1 { print $3 }')
dd if="$stick" of="$work/part.img" bs=512 skip="$first" count=$((last - first + 1)) status=none
blkid -o export "$work/part.img" | grep -q '^TYPE=exfat$' || fail "not exFAT"
blkid -o export "$work/part.img" | grep -q '^LABEL=ZELM$' || fail "label is not ZELM"
fsck.exfat -n "$work/part.img" >"$work/fsck.txt" 2>&1 || { cat "$work/fsck.txt"; fail "fsck.exfat"; }
echo "check_format: PASS (stick formatted in the guest: GPT basic data, exFAT ZELM; root disk refused)"
