#!/usr/bin/env bash
# On a real kernel with two sticks of the same vendor, model and size, the second one
# chosen by its disk number: online, read-only, drive letter, disk image and the three
# formats each act on it, and the first keeps its bytes.
set -euo pipefail
. "$(dirname "$0")/vm_lib.sh"
work=$(vm_workdir)
for name in first second; do
    img=$work/$name.img
    truncate -s 64M "$img"
    printf 'label: dos\nstart=2048, size=81920, type=7\n' | sfdisk -q "$img"
    mkfs.fat -F 32 -n "${name^^}" --offset 2048 "$img" 40960 >/dev/null 2>&1
done
before=$(sha256sum <"$work/first.img")
{
    vm_guest_prelude
    cat <<'GUEST'
first=$(lsblk -no PKNAME "$(blkid -L FIRST)")
second=$(lsblk -no PKNAME "$(blkid -L SECOND)")
[ "$(lsblk -dno MODEL "/dev/$first")" = "$(lsblk -dno MODEL "/dev/$second")" ] ||
    { echo "FAIL: the sticks differ in model"; exit 1; }
n=$(($(printf '%d' "'${second:2:1}") - 97))
kept=$(sha256sum <"/dev/$first")
echo offline >"/sys/block/$second/device/state"
expect 'action=online' "$drv" diagnose "$n"
expect 'status=online: نجح' "$drv" apply "$n"
[ "$(cat "/sys/block/$second/device/state")" = running ] || { echo "FAIL: still offline"; exit 1; }
blockdev --setro "/dev/$second"
expect 'status=readonly: نجح' "$drv" apply "$n"
[ "$(cat "/sys/block/$second/ro")" = 0 ] || { echo "FAIL: still read-only"; exit 1; }
expect "out=Assigned /media/root/SECOND to Disk $n Partition 1" "$drv" letter "$n"
[ "$(findmnt -n -o SOURCE /media/root/SECOND)" = "/dev/${second}1" ] || { echo "FAIL: mount"; exit 1; }
umount /media/root/SECOND
expect 'unreadable=0' "$drv" image "$n" /root/second.img
cmp -s /root/second.img "/dev/$second" || { echo "FAIL: the image is not of the second stick"; exit 1; }
for mode in quick full secure; do
    expect 'rc=0' "$drv" format "$n" "$mode"
done
sgdisk -p "/dev/$second" | grep -Eq '^ +1 +2048 +[0-9]+ .* 0700 ' || { echo "FAIL: no new table"; exit 1; }
[ "$(sha256sum <"/dev/$first")" = "$kept" ] || { echo "FAIL: the first stick changed"; exit 1; }
echo GUEST-OK
GUEST
} >"$work/guest.sh"
rc=0
out=$(vm_run --vendor SanDisk --model 'Cruzer Blade' --stick "$work/first.img" \
    --stick "$work/second.img" --script "$work/guest.sh") || rc=$?
echo "$out"
[ "$rc" = 0 ] || { echo "the guest side failed (exit $rc)"; exit 1; }
grep -qx GUEST-OK <<<"$out"
[ "$(sha256sum <"$work/first.img")" = "$before" ] || { echo "FAIL: the first stick changed"; exit 1; }
sgdisk -p "$work/second.img" | grep -Eq '^ +1 +2048 +[0-9]+ .* 0700 ' || { echo "FAIL: second"; exit 1; }
echo "the second stick was changed, the first keeps its sha256"
