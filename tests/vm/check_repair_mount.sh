#!/usr/bin/env bash
# On a real kernel with two USB sticks: an offline stick, chosen by its disk number, is
# brought back by the recommended action, then the drive-letter repair mounts the unmounted
# FAT32 (GPT basic data) partition of the stick chosen and the exFAT (MBR 0x07) one of the
# second, then the second's FAT32 LBA (MBR 0x0C) one; once the first holds /home it is
# refused.
set -euo pipefail
. "$(dirname "$0")/vm_lib.sh"
work=$(vm_workdir)
gpt=$work/gpt.img
mbr=$work/mbr.img
truncate -s 64M "$gpt"
truncate -s 96M "$mbr"
sgdisk -n1:2048:+40M -t1:0700 -c1:DATA "$gpt" >/dev/null 2>&1
printf 'label: dos\nstart=2048, size=81920, type=7\nstart=83968, size=81920, type=c\n' |
    sfdisk -q "$mbr"
{
    vm_guest_prelude
    cat <<'GUEST'
# The expectations name the disks by number, so the first stick must be sda; the kernel
# sometimes probes them the other way round, and then nothing is written and the run is
# made again.
[ "$(stick_dev 1)" = /dev/sda ] || { echo "SWAPPED: the kernel named the sticks out of order"; exit 3; }
mkfs.fat -F 32 -n ZELMFAT /dev/sda1 >/dev/null 2>&1
mkfs.exfat -L ZELMEXFAT /dev/sdb1 >/dev/null
mkfs.fat -F 32 -n ZELMFAT32 /dev/sdb2 >/dev/null 2>&1
udevadm trigger --action=change
udevadm settle
echo offline >/sys/block/sda/device/state
expect 'action=online' "$drv" diagnose 0
# The offline stick has no volume to select: chosen by its number, brought back by the
# recommended action.
expect 'status=online: نجح' "$drv" apply 0
[ "$(cat /sys/block/sda/device/state)" = running ] || { echo "FAIL: sda still offline"; exit 1; }
expect 'action=letter' "$drv" diagnose 0
expect 'out=Assigned /media/root/ZELMFAT to Disk 0 Partition 1' "$drv" letter 0
[ "$(findmnt -n -o SOURCE /media/root/ZELMFAT)" = /dev/sda1 ] || { echo "FAIL: not mounted"; exit 1; }
echo from-guest >/media/root/ZELMFAT/FROMVM.TXT
expect 'action=none' "$drv" diagnose 0
expect 'err=NO_MISSING_LETTER' "$drv" letter 0
# Stick 1 mounted, stick 2 with an unmounted partition: the second stick chosen is judged.
expect 'action=letter' "$drv" diagnose 1
umount /media/root/ZELMFAT
# Holding /home, the first stick is no longer safe: the second one is chosen.
mount /dev/sda1 /home
expect 'error=تم إيقاف العملية: القرص لم يجتز حماية USB/System.' "$drv" letter 0
expect 'out=Assigned /media/root/ZELMEXFAT to Disk 1 Partition 1' "$drv" letter 1
[ "$(findmnt -n -o FSTYPE /media/root/ZELMEXFAT)" = exfat ] || { echo "FAIL: no exfat mount"; exit 1; }
# Left unmounted: the MBR FAT32 LBA partition, which Windows calls "FAT32 XINT13".
expect 'action=letter' "$drv" diagnose 1
expect 'out=Assigned /media/root/ZELMFAT32 to Disk 1 Partition 2' "$drv" letter 1
[ "$(findmnt -n -o FSTYPE /media/root/ZELMFAT32)" = vfat ] || { echo "FAIL: no FAT32 mount"; exit 1; }
echo from-guest-0c >/media/root/ZELMFAT32/FROMVM.TXT
umount /media/root/ZELMFAT32
umount /media/root/ZELMEXFAT
umount /home
echo GUEST-OK
GUEST
} >"$work/guest.sh"
for attempt in 1 2 3; do
    rc=0
    out=$(vm_run --stick "$gpt" --stick "$mbr" --script "$work/guest.sh") || rc=$?
    echo "$out"
    grep -q '^SWAPPED' <<<"$out" || break
done
[ "$rc" = 0 ] || { echo "the guest side failed (exit $rc)"; exit 1; }
grep -qx GUEST-OK <<<"$out"
# What the guest wrote through the mount is in the stick's partition.
mtype -i "$gpt@@1048576" ::FROMVM.TXT | grep -qx from-guest
mtype -i "$mbr@@$((83968 * 512))" ::FROMVM.TXT | grep -qx from-guest-0c
echo "the files written through the mounts are on the sticks"
