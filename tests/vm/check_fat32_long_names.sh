#!/usr/bin/env bash
# On a real kernel: files with long Latin, Arabic and emoji names and names of exactly 13
# and 26 UTF-16 units, and a folder of files, written by vfat and removed with rm; the scan
# must list each by its long name, and the restore must write it under that name with its
# bytes and modification time.
set -euo pipefail
. "$(dirname "$0")/vm_lib.sh"
cli=$ZELM_BUILD_DIR/app/zelm-fat32
[ -x "$cli" ] || { echo "FAIL: $cli is not built"; exit 1; }
vm_copy_libs "$cli"
work=$(vm_workdir)
stick=$work/stick.img
truncate -s 64M "$stick"
printf 'label: dos\nstart=2048, size=100000, type=c\n' | sfdisk -q "$stick"
{
    vm_guest_prelude
    echo "cli='$cli'"
    cat <<'GUEST'
export TZ=UTC
mkfs.fat -F 32 -s 1 /dev/sda1 >/dev/null 2>&1
mkdir -p /mnt/stick /root/out
mount -t vfat -o utf8 /dev/sda1 /mnt/stick
mkdir "/mnt/stick/Album 2023"
names=("Report 2024 final.docx" "تقرير.txt" "😀 smile.png" "abcdefghi.txt"
       "Holiday at the beach1.jpeg" "Album 2023/inner long name.txt" "Album 2023/صورة.jpg")
i=0
for name in "${names[@]}"; do
    i=$((i + 1))
    head -c $((900 + i * 1117)) /dev/urandom >"/mnt/stick/$name"
    touch -d "2021-06-15 10:20:$((10 + i * 2))" "/mnt/stick/$name"
    sum=$(sha256sum "/mnt/stick/$name" | cut -d' ' -f1)
    echo "$sum $(stat -c %Y "/mnt/stick/$name") ${name##*/}" >>/root/expected
done
sync
for name in "${names[@]:0:5}"; do rm "/mnt/stick/$name"; done
rm -r "/mnt/stick/Album 2023"
sync
umount /mnt/stick
"$cli" scan /dev/sda >/root/rows
"$cli" restore /dev/sda --out /root/out </root/rows >/root/restored
while read -r sum mtime name; do
    got=$(sha256sum "/root/out/$name" 2>/dev/null | cut -d' ' -f1 || true)
    [ "$got" = "$sum" ] || { echo "FAIL: $name not restored with its bytes"; cat /root/rows /root/restored; exit 1; }
    [ "$(stat -c %Y "/root/out/$name")" = "$mtime" ] || { echo "FAIL: $name lost its time"; exit 1; }
    echo "ok: $name"
done </root/expected
[ "$(wc -l </root/rows)" = 7 ] || { echo "FAIL: rows:"; cat /root/rows; exit 1; }
grep -qF 'Album 2023\\inner long name.txt' /root/rows || { echo "FAIL: folder path"; exit 1; }
"$cli" scan /dev/sda --short-names | cut -f2 | grep -qxF '?EPORT~1.DOC' ||
    { echo "FAIL: short-name row"; exit 1; }
echo "ok: short names on request"
GUEST
} >"$work/guest.sh"
vm_run --stick "$stick" --script "$work/guest.sh"
