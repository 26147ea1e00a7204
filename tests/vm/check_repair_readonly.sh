#!/usr/bin/env bash
# On a real kernel with a write-protected USB stick: the diagnosis recommends clearing
# read-only, the repair says honestly that the stick stays read-only, nothing is written;
# once the stick holds /boot it is refused. A second stick the kernel was told to keep
# read-only, with no volume mounted, is chosen by its disk number and brought back by the
# recommended action; the write-protected stick keeps its bytes.
set -euo pipefail
. "$(dirname "$0")/vm_lib.sh"
work=$(vm_workdir)
ro=$work/ro.img
truncate -s 64M "$ro"
printf 'label: dos\nstart=2048, size=81920, type=c\n' | sfdisk -q "$ro"
mkfs.fat -F 32 -n ZELMRO --offset 2048 "$ro" 40960 >/dev/null 2>&1
before=$(sha256sum <"$ro")
soft=$work/soft.img
truncate -s 64M "$soft"
printf 'label: dos\nstart=2048, size=81920, type=c\n' | sfdisk -q "$soft"
{
    vm_guest_prelude
    cat <<'GUEST'
[ "$(stick_dev 1)" = /dev/sda ] || { echo "SWAPPED: the kernel named the sticks out of order"; exit 3; }
expect 'action=readonly' "$drv" diagnose 0
expect 'row=Read Only: نعم' "$drv" diagnose 0
expect 'status=readonly: فشل' "$drv" readonly 0
expect 'rc=1' "$drv" readonly 0
said=$("$drv" readonly 0 || true)
grep -q '^box=.*write-protect' <<<"$said" || { echo "FAIL: not honest: $said"; exit 1; }
[ "$(cat /sys/block/sda/ro)" = 1 ] || { echo "FAIL: ro flag changed"; exit 1; }
# The second stick: read-only by the kernel's flag, nothing mounted, no volume to select.
blockdev --setro /dev/sdb
[ "$(cat /sys/block/sdb/ro)" = 1 ] || { echo "FAIL: sdb not read-only"; exit 1; }
expect 'action=readonly' "$drv" diagnose 1
expect 'row=رقم القرص: Disk 1' "$drv" diagnose 1
expect 'status=readonly: نجح' "$drv" apply 1
[ "$(cat /sys/block/sdb/ro)" = 0 ] || { echo "FAIL: sdb still read-only"; exit 1; }
[ "$(cat /sys/block/sda/ro)" = 1 ] || { echo "FAIL: the other stick changed"; exit 1; }
mount -o ro /dev/sda1 /boot
expect 'disk=0 safe=no' "$drv" disks
expect 'disk=1 safe=yes' "$drv" disks
expect 'error=تم إيقاف العملية: القرص لم يجتز حماية USB/System.' "$drv" letter 0
expect 'error=تم إيقاف العملية: القرص لم يجتز حماية USB/System.' "$drv" readonly 0
expect 'action=none' "$drv" diagnose 0
umount /boot
echo GUEST-OK
GUEST
} >"$work/guest.sh"
for attempt in 1 2 3; do
    rc=0
    out=$(vm_run --ro-stick "$ro" --stick "$soft" --script "$work/guest.sh") || rc=$?
    echo "$out"
    grep -q '^SWAPPED' <<<"$out" || break
done
[ "$rc" = 0 ] || { echo "the guest side failed (exit $rc)"; exit 1; }
grep -qx GUEST-OK <<<"$out"
[ "$(sha256sum <"$ro")" = "$before" ]
echo "the write-protected stick is unchanged"
