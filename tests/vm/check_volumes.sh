#!/usr/bin/env bash
# On a real kernel with a USB stick (FAT32 partition at 1 MiB, then a swap partition): the
# enumeration lists the mounted FAT32 volume with its disk, the partition lookup finds its
# offset and size, an unmounted folder and an active swap area on the stick are refused with
# the Linux texts.
set -euo pipefail
. "$(dirname "$0")/vm_lib.sh"
work=$(vm_workdir)
stick=$work/stick.img
truncate -s 96M "$stick"
printf 'label: dos\nstart=2048, size=81920, type=c\nstart=83968, type=82\n' | sfdisk -q "$stick"
probe=$ZELM_BUILD_DIR/tests/vm/vm_volume_probe
[ -x "$probe" ] || { echo "FAIL: $probe is not built"; exit 1; }
{
    vm_guest_prelude
    cat <<GUEST
probe='$probe'
GUEST
    cat <<'GUEST'
dev=$(stick_dev 1)
[ "$dev" = /dev/sda ] || { echo "FAIL: the only stick is $dev, not sda"; exit 1; }
mkfs.fat -F 32 -n ZELMVOL /dev/sda1 >/dev/null 2>&1
mkswap /dev/sda2 >/dev/null
udevadm settle
folder='/mnt/zelm vol'
mkdir -p "$folder"
mount /dev/sda1 "$folder"
echo from-guest >"$folder/A.TXT"
size=$(df -B1 --output=size "$folder" | tail -n 1 | tr -d ' ')
free=$(df -B1 --output=avail "$folder" | tail -n 1 | tr -d ' ')
part=$(blockdev --getsize64 /dev/sda1)
expect "volume=$folder|ZELMVOL|FAT32|$size|$free|Healthy|0|/dev/sda|ZELM Test Stick|USB|disk" "$probe" volumes
expect "partition=0|1048576|$part|FAT32|ZELM Test Stick|USB|false|false" "$probe" raw "$folder"
expect "error=لا يوجد قسم مركب في /mnt/none. | No partition is mounted at /mnt/none." "$probe" raw /mnt/none
# An active swap area makes the stick a system disk.
swapon /dev/sda2
expect "lookup=0|1048576|$part|FAT32|ZELM Test Stick|USB|false|true" "$probe" lookup "$folder"
expect "error=تم إيقاف القراءة الخام: القرص لم يجتز حماية USB/System." "$probe" raw "$folder"
swapoff /dev/sda2
umount "$folder"
echo GUEST-OK
GUEST
} >"$work/guest.sh"
rc=0
out=$(vm_run --vendor ZELM --model 'Test Stick' --stick "$stick" --script "$work/guest.sh") || rc=$?
echo "$out"
[ "$rc" = 0 ] || { echo "the guest side failed (exit $rc)"; exit 1; }
grep -qx GUEST-OK <<<"$out"
