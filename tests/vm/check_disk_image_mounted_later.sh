#!/usr/bin/env bash
# On a real kernel: the stick's partition is mounted after the disk was chosen (the volume
# list the window read knows nothing of it). "Save disk image" into that mount is refused
# from the folder's own mount, and so is `zelm-fat32 restore` from the stick into it unless
# --allow-same-disk is given; the stick keeps its bytes.
set -euo pipefail
. "$(dirname "$0")/vm_lib.sh"
cli=$ZELM_BUILD_DIR/app/zelm-fat32
[ -x "$cli" ] || { echo "FAIL: $cli is not built"; exit 1; }
vm_copy_libs "$cli"
vm_copy_libs "$(vm_driver)"
work=$(vm_workdir)
stick=$work/stick.img
truncate -s 64M "$stick"
printf 'label: dos\nstart=2048, size=100000, type=c\n' | sfdisk -q "$stick"
mkfs.fat -F 32 -s 1 --offset 2048 "$stick" 50000 >/dev/null 2>&1
export MTOOLS_SKIP_CHECK=1
head -c 300000 /dev/urandom >"$work/photo.jpg"
mcopy -i "$stick@@1M" "$work/photo.jpg" ::PHOTO.JPG
mdel -i "$stick@@1M" ::PHOTO.JPG
refusal='error=تم إيقاف الحفظ: ملف الصورة أو خريطتها على قرص USB نفسه الذي تُقرأ منه الصورة. الكتابة عليه قد تمحو ما تريد إنقاذه؛ اختر مكانًا على قرص آخر.'
{
    vm_guest_prelude
    echo "cli='$cli' refusal='$refusal'"
    cat <<'GUEST'
dev=$(stick_dev 1)
mkdir -p /mnt/stick
# Mounting once settles what the kernel writes on a mount (the dirty flag).
mount -t vfat "${dev}1" /mnt/stick
umount /mnt/stick
before=$(sha256sum "$dev" | cut -d' ' -f1)
mount -t vfat "${dev}1" /mnt/stick
expect "$refusal" "$drv" image 'QEMU HARDDISK' /mnt/stick/images/window.img
[ ! -e /mnt/stick/images ] || { echo "FAIL: a folder was made on the stick"; exit 1; }
echo "ok: Save disk image into a partition mounted after the choice is refused"
"$cli" scan "$dev" >/root/rows.tsv
grep -q '?HOTO.JPG' /root/rows.tsv || { echo "FAIL: scan rows: $(cat /root/rows.tsv)"; exit 1; }
rc=0
"$cli" restore "$dev" --out /mnt/stick/out </root/rows.tsv >/root/out 2>/root/err || rc=$?
[ "$rc" = 1 ] || { echo "FAIL: restore onto the stick gave exit $rc: $(cat /root/out /root/err)"; exit 1; }
grep -q -- '--allow-same-disk' /root/err || { echo "FAIL: refusal text: $(cat /root/err)"; exit 1; }
[ ! -e /mnt/stick/out ] || { echo "FAIL: restore wrote onto the stick"; exit 1; }
echo "ok: restore from the stick into its own partition is refused"
umount /mnt/stick
after=$(sha256sum "$dev" | cut -d' ' -f1)
[ "$after" = "$before" ] || { echo "FAIL: the stick changed: $before -> $after"; exit 1; }
echo "ok: the stick keeps its bytes"
GUEST
} >"$work/guest.sh"
vm_run --stick "$stick" --script "$work/guest.sh"
