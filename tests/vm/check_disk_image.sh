#!/usr/bin/env bash
# On a real kernel: `zelm-fat32 image` copies an emulated USB stick (/dev/sda, FAT32 at
# 1 MiB, deleted files) into an image in the guest; the image equals the host's copy of the
# stick byte for byte, the scan of the image finds the partition and the deleted rows that
# the host finds on the stick, and an image path on the stick's own mounted volume is refused.
# The window's path (the safe-disk test, then the imager) images the stick and refuses it once
# it holds /boot.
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
echo notes >"$work/notes.txt"
mcopy -i "$stick@@1M" "$work/photo.jpg" ::PHOTO.JPG
mcopy -i "$stick@@1M" "$work/notes.txt" ::NOTES.TXT
mdel -i "$stick@@1M" ::PHOTO.JPG
want_sha=$(sha256sum "$stick" | cut -d' ' -f1)
want_rows=$("$cli" scan "$stick" --offset 1048576 | cut -f2,4,5 | tr '\t\n' ' ;')
{
    vm_guest_prelude
    echo "cli='$cli' want_sha='$want_sha' want_rows='$want_rows'"
    cat <<'GUEST'
"$cli" image /dev/sda --out /root/stick.img 2>/root/progress
got=$(sha256sum /root/stick.img | cut -d' ' -f1)
[ "$got" = "$want_sha" ] || { echo "FAIL: image sha256 $got, the host's stick $want_sha"; exit 1; }
echo "ok: the image equals the host's copy of the stick"
grep -q '(100%)' /root/progress || { echo "FAIL: no progress: $(cat /root/progress)"; exit 1; }
grep -qx '# size: 67108864' /root/stick.img.map || { echo "FAIL: map: $(cat /root/stick.img.map)"; exit 1; }
[ "$(grep -vc '^#' /root/stick.img.map)" = 0 ] || { echo "FAIL: unreadable ranges listed"; exit 1; }
echo "ok: the map lists no unreadable range"
rows=$("$cli" scan /root/stick.img | cut -f2,4,5 | tr '\t\n' ' ;')
[ "$rows" = "$want_rows" ] || { echo "FAIL: rows of the image: $rows, of the stick: $want_rows"; exit 1; }
echo "ok: the scan of the image gives the stick's rows: $rows"
mkdir -p /mnt/stick
mount -t vfat /dev/sda1 /mnt/stick
rc=0
"$cli" image /dev/sda --out /mnt/stick/again.img 2>/root/refusal || rc=$?
[ "$rc" = 1 ] || { echo "FAIL: imaging onto the stick gave exit $rc"; exit 1; }
[ ! -e /mnt/stick/again.img ] || { echo "FAIL: an image was made on the stick"; exit 1; }
grep -q sda /root/refusal || { echo "FAIL: refusal text: $(cat /root/refusal)"; exit 1; }
echo "ok: an image on the stick itself is refused"
umount /mnt/stick
# The window's path: the safe-disk test on the stick by its model, then the same imager.
expect 'unreadable=0' "$drv" image 0 /root/window.img
[ "$(sha256sum </root/window.img | cut -d' ' -f1)" = "$want_sha" ] || { echo "FAIL: window image differs"; exit 1; }
echo "ok: the window's imaging of the safe USB disk equals the stick"
# Once the stick holds /boot it is a system disk: refused before anything is made.
mount -o ro /dev/sda1 /boot
expect 'error=تم إيقاف العملية: القرص لم يجتز حماية USB/System.' "$drv" image 0 /root/boot.img
[ ! -e /root/boot.img ] || { echo "FAIL: an image of the system disk was made"; exit 1; }
umount /boot
GUEST
} >"$work/guest.sh"
vm_run --stick "$stick" --script "$work/guest.sh"
