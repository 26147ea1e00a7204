#!/usr/bin/env bash
# On a real kernel: the exfat driver writes files on an exFAT stick (formatted on the host),
# one of them fragmented around a live file, one in a folder, with Arabic, spaces and an
# emoji in the names, then deletes them. The host scans the stick image and restores: every
# name, every byte and every modification time (to the 10 ms the driver keeps) must be the
# ones the guest wrote. A second stick in the guest is not touched.
set -euo pipefail
. "$(dirname "$0")/vm_lib.sh"
cli=$ZELM_BUILD_DIR/app/zelm-fat32
[ -x "$cli" ] || { echo "FAIL: $cli is not built"; exit 1; }
command -v mkfs.exfat >/dev/null || { echo "mkfs.exfat is not installed"; exit 77; }
vm_copy_libs "$cli"
work=$(vm_workdir)
stick=$work/stick.img
other=$work/other.img
truncate -s 64M "$stick"
mkfs.exfat -c 4096 "$stick" >/dev/null
truncate -s 4M "$other"
printf 'untouched' | dd of="$other" conv=notrunc 2>/dev/null
other_before=$(sha256sum <"$other")
{
    vm_guest_prelude
    echo "size=$(stat -c %s "$stick")"
    cat <<'GUEST'
dev=$(stick_dev 1)
[ "$(blockdev --getsize64 "$dev")" = "$size" ] || { echo "FAIL: $dev is not the stick"; exit 1; }
mkdir -p /mnt/stick
mount -t exfat "$dev" /mnt/stick
cd /mnt/stick
mkdir 'مجلد الرحلة'
head -c 10000 /dev/urandom >'تقرير الرحلة الأولى.txt'
head -c 5000 /dev/urandom >'مجلد الرحلة/😀 صورة 1.jpg'
head -c 8192 /dev/urandom >frag.bin
head -c 8192 /dev/urandom >spacer.bin
head -c 12000 /dev/urandom >>frag.bin
sync
for f in 'تقرير الرحلة الأولى.txt' 'مجلد الرحلة/😀 صورة 1.jpg' frag.bin; do
    printf 'FILE\t%s\t%s\t%s\n' "$f" "$(sha256sum <"$f" | cut -d' ' -f1)" "$(date -r "$f" +%s.%N)"
done
rm 'تقرير الرحلة الأولى.txt' frag.bin 'مجلد الرحلة/😀 صورة 1.jpg'
cd /
umount /mnt/stick
GUEST
} >"$work/guest.sh"
vm_run --stick "$stick" --stick "$other" --script "$work/guest.sh" >"$work/guest.out"
cat "$work/guest.out"
[ "$(sha256sum <"$other")" = "$other_before" ] || { echo "FAIL: the second stick changed"; exit 1; }

"$cli" scan "$stick" --estimate >"$work/rows"
out=$work/restored
cut -f1-6 "$work/rows" | "$cli" restore "$stick" --out "$out" >"$work/restore.out"
cat "$work/restore.out"
grep -q '^restored: 3, incomplete: 0, errors: 0$' "$work/restore.out" ||
    { echo "FAIL: restore report"; exit 1; }
# frag.bin lies in two runs: only its FAT chain, which the driver leaves after deleting,
# brings its second part back.
grep -P '^[^\t]*\tfrag\.bin\t.*\|nofat=0\|' "$work/rows" >/dev/null ||
    { echo "FAIL: frag.bin is not a chained file"; cat "$work/rows"; exit 1; }
while IFS=$'\t' read -r tag path sum mtime; do
    [ "$tag" = FILE ] || continue
    name=${path##*/}
    row=$(awk -F'\t' -v n="$name" '$2 == n' "$work/rows")
    want_path="\\\\${path//\//\\\\}"
    [ "$(cut -f5 <<<"$row")" = "$want_path" ] || { echo "FAIL: path of $path: $row"; exit 1; }
    [ -n "$row" ] || { echo "FAIL: no row for $path"; cat "$work/rows"; exit 1; }
    [ "$(cut -f7 <<<"$row")" = intact ] || { echo "FAIL: $path is not intact: $row"; exit 1; }
    [ "$(sha256sum <"$out/$name" | cut -d' ' -f1)" = "$sum" ] ||
        { echo "FAIL: bytes of $path"; exit 1; }
    got=$(date -r "$out/$name" +%s.%N)
    [ "$got" = "$mtime" ] || { echo "FAIL: time of $path: $got, written $mtime"; exit 1; }
    echo "ok: $path restored with its bytes and time"
done <"$work/guest.out"
