#!/usr/bin/env bash
# On a real kernel: a FAT32 stick mounted by vfat (which writes through /dev/sda1) is
# scanned through the whole disk /dev/sda, files are deleted through the mount, and each
# later scan of the same session must list them (the whole disk's page cache is not kept
# coherent with writes through its partition).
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
mkfs.fat -F 32 -s 1 /dev/sda1 >/dev/null 2>&1
mkdir -p /mnt/stick
mount -t vfat /dev/sda1 /mnt/stick
echo first >/mnt/stick/FIRST.TXT
echo later >/mnt/stick/LATER.TXT
sync
rows() { "$cli" scan /dev/sda --offset 1048576 | cut -f5 | tr '\n' ' '; }
[ "$(rows)" = "" ] || { echo "FAIL: rows before any deletion: $(rows)"; exit 1; }
rm /mnt/stick/FIRST.TXT
sync
got=$(rows)
[ "$got" = '\\?IRST.TXT ' ] || { echo "FAIL: second scan gave: $got"; exit 1; }
echo "ok: second scan sees the first deletion"
rm /mnt/stick/LATER.TXT
sync
got=$(rows)
[ "$got" = '\\?IRST.TXT \\?ATER.TXT ' ] || { echo "FAIL: third scan gave: $got"; exit 1; }
echo "ok: third scan sees the second deletion"
umount /mnt/stick
GUEST
} >"$work/guest.sh"
vm_run --stick "$stick" --script "$work/guest.sh"
