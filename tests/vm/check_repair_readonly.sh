#!/usr/bin/env bash
# On a real kernel with a write-protected USB stick: the diagnosis recommends clearing
# read-only, the repair says honestly that the stick stays read-only, nothing is written;
# once the stick holds /boot only the guest's virtio system disk is left, and it is refused.
set -euo pipefail
. "$(dirname "$0")/vm_lib.sh"
work=$(vm_workdir)
ro=$work/ro.img
truncate -s 64M "$ro"
printf 'label: dos\nstart=2048, size=81920, type=c\n' | sfdisk -q "$ro"
mkfs.fat -F 32 -n ZELMRO --offset 2048 "$ro" 40960 >/dev/null 2>&1
before=$(sha256sum <"$ro")
{
    vm_guest_prelude
    cat <<'GUEST'
expect 'action=readonly' "$drv" diagnose
expect 'row=Read Only: نعم' "$drv" diagnose
expect 'status=readonly: فشل' "$drv" readonly 'QEMU HARDDISK'
expect 'rc=1' "$drv" readonly 'QEMU HARDDISK'
said=$("$drv" readonly 'QEMU HARDDISK' || true)
grep -q '^box=.*write-protect' <<<"$said" || { echo "FAIL: not honest: $said"; exit 1; }
[ "$(cat /sys/block/sda/ro)" = 1 ] || { echo "FAIL: ro flag changed"; exit 1; }
mount -o ro /dev/sda1 /boot
expect 'error=تعذر تحديد قرص USB آمن للعملية.' "$drv" safe
expect 'err=NO_USB_DISK' "$drv" letter
expect 'error=تم إيقاف العملية: القرص لم يجتز حماية USB/System.' "$drv" readonly 'QEMU HARDDISK'
expect 'action=none' "$drv" diagnose
umount /boot
echo GUEST-OK
GUEST
} >"$work/guest.sh"
rc=0
out=$(vm_run --ro-stick "$ro" --script "$work/guest.sh") || rc=$?
echo "$out"
[ "$rc" = 0 ] || { echo "the guest side failed (exit $rc)"; exit 1; }
grep -qx GUEST-OK <<<"$out"
[ "$(sha256sum <"$ro")" = "$before" ]
echo "the write-protected stick is unchanged"
