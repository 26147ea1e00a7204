#!/bin/sh
# Writes the fuzzer's seed corpus into DIR: small FAT32, FAT16 and FAT12 images, each a few KiB to a few
# hundred KiB, so that mutations stay fast.
#   make_seeds.sh DIR
set -eu
out=$1
here=$(cd "$(dirname "$0")" && pwd)
fixtures=$here/../tests/fixtures
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export LC_ALL=C MTOOLS_SKIP_CHECK=1

# Generated trees, cut right after their last directory cluster.
python3 "$here/make_seeds.py" "$out"

# A real mkfs.fat + mtools volume with two reserved sectors and one FAT, so the metadata
# lies near the start; cut after the first data clusters (the directories live there).
img=$tmp/real.img
mkfs.fat -C -F 32 -R 2 -f 1 -S 512 -s 1 "$img" 36000 >/dev/null
printf 'hello\n' >"$tmp/a.txt"
mmd -i "$img" ::/DCIM ::/DCIM/100MEDIA "::/Old Folder"
mcopy -i "$img" "$tmp/a.txt" ::/FILE.TXT
mcopy -i "$img" "$tmp/a.txt" "::/DCIM/100MEDIA/A long file name.jpeg"
mcopy -i "$img" "$tmp/a.txt" "::/Old Folder/inner.txt"
mcopy -i "$img" "$tmp/a.txt" ::/NOEXT
mdel -i "$img" ::/FILE.TXT ::/NOEXT "::/DCIM/100MEDIA/A long file name.jpeg"
mdeltree -i "$img" "::/Old Folder"
spf=$(od -An -tu4 -j36 -N4 "$img" | tr -d ' ')
head -c $(((2 + spf + 16) * 512)) "$img" >"$out/mtools_volume.img"

# FAT16 and FAT12 volumes the same way, cut after the fixed root region and the first data
# clusters.
for bits in 16 12; do
    img=$tmp/real$bits.img
    if [ "$bits" = 16 ]; then kib=16384; else kib=2048; fi
    mkfs.fat -C -F "$bits" -S 512 -s 1 "$img" "$kib" >/dev/null
    mmd -i "$img" ::/DCIM "::/Old Folder"
    mcopy -i "$img" "$tmp/a.txt" ::/FILE.TXT
    mcopy -i "$img" "$tmp/a.txt" "::/DCIM/A long file name.jpeg"
    mcopy -i "$img" "$tmp/a.txt" "::/Old Folder/inner.txt"
    mdel -i "$img" ::/FILE.TXT "::/DCIM/A long file name.jpeg"
    mdeltree -i "$img" "::/Old Folder"
    reserved=$(od -An -tu2 -j14 -N2 "$img" | tr -d ' ')
    spf=$(od -An -tu2 -j22 -N2 "$img" | tr -d ' ')
    root=$(od -An -tu2 -j17 -N2 "$img" | tr -d ' ')
    head -c $(((reserved + 2 * spf + root * 32 / 512 + 16) * 512)) "$img" >"$out/mtools_fat$bits.img"
done
