#!/usr/bin/env python3
"""A fan-out FAT32 volume: many folders whose directory chains all run into one shared chain.

The volume is made by mkfs.fat (512-byte sectors, 512-byte clusters) and its folders by mmd;
then the one defect is laid by hand: every folder's single cluster gets a deleted file in its
third slot and, instead of its end mark, the first cluster of a shared chain of SHARED
clusters, each full of deleted entries. A walk that reads each folder's chain whole reads the
shared chain once per folder (FOLDERS x SHARED x 16 rows); read once per scan it gives
FOLDERS + 16 x SHARED rows.

    make_fanout_image.py --out IMG --folders N --shared N --size-mib N

Prints a JSON summary (folders, shared clusters, expected rows, the rows a per-folder walk
would give, image and FAT bytes).
"""
import argparse
import json
import os
import struct
import subprocess
import sys

END = 0x0FFFFFFF


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--out", required=True)
    p.add_argument("--folders", type=int, required=True)
    p.add_argument("--shared", type=int, required=True)
    p.add_argument("--size-mib", type=int, required=True)
    a = p.parse_args()

    env = dict(os.environ, LC_ALL="C", MTOOLS_SKIP_CHECK="1")
    if os.path.exists(a.out):
        os.remove(a.out)
    subprocess.run(["mkfs.fat", "-C", "-F", "32", "-S", "512", "-s", "1", a.out,
                    str(a.size_mib * 1024)], check=True, stdout=subprocess.DEVNULL, env=env)
    names = ["::/F%05d" % i for i in range(a.folders)]
    # One mmd process per 2000 folders keeps the argument list short.
    for i in range(0, len(names), 2000):
        subprocess.run(["mmd", "-i", a.out] + names[i:i + 2000], check=True, env=env)

    with open(a.out, "r+b") as f:
        img = bytearray(f.read())
        bps, spc, reserved, nfats = struct.unpack_from("<HBHB", img, 11)
        spf, = struct.unpack_from("<I", img, 36)
        rootclus, = struct.unpack_from("<I", img, 44)
        total16, = struct.unpack_from("<H", img, 19)
        total, = struct.unpack_from("<I", img, 32)
        total = total16 or total
        csize = bps * spc
        fat = reserved * bps
        data = (reserved + nfats * spf) * bps
        entries = spf * bps // 4

        def nxt(c):
            return struct.unpack_from("<I", img, fat + 4 * c)[0] & 0x0FFFFFFF

        def set_fat(c, v):
            for n in range(nfats):
                struct.pack_into("<I", img, fat + n * spf * bps + 4 * c, v)

        def at(c, slot):
            return data + (c - 2) * csize + slot * 32

        def entry(c, slot, name11, attr, first, size):
            o = at(c, slot)
            img[o:o + 32] = bytes(32)
            img[o:o + 11] = name11
            img[o + 11] = attr
            struct.pack_into("<H", img, o + 20, first >> 16)
            struct.pack_into("<HI", img, o + 26, first & 0xFFFF, size)

        # The folders' clusters, in root order.
        folders = []
        c = rootclus
        while 2 <= c < 0x0FFFFFF8:
            for slot in range(csize // 32):
                o = at(c, slot)
                if img[o] not in (0, 0xE5) and img[o + 11] == 0x10 and img[o] != ord("."):
                    hi, = struct.unpack_from("<H", img, o + 20)
                    lo, = struct.unpack_from("<H", img, o + 26)
                    folders.append(hi << 16 | lo)
            c = nxt(c)
        assert len(folders) == a.folders, (len(folders), a.folders)

        # The shared chain takes the highest free clusters inside the volume (mkfs.fat may
        # leave a few sectors of the image behind the volume's end).
        shared = []
        last = 1 + (total - reserved - nfats * spf) // spc
        c = min(entries - 1, last)
        while len(shared) < a.shared and c >= 2:
            if nxt(c) == 0:
                shared.append(c)
            c -= 1
        assert len(shared) == a.shared
        shared.reverse()
        for i, s in enumerate(shared):
            set_fat(s, shared[i + 1] if i + 1 < len(shared) else END)
            for slot in range(csize // 32):
                entry(s, slot, b"\xE5%-7dBIN" % (i * 16 + slot), 0x20, 3, 1000)
        for i, d in enumerate(folders):
            assert nxt(d) >= 0x0FFFFFF8  # mmd gave each folder one cluster
            entry(d, 2, b"\xE5WN%-5dTXT" % i, 0x20, 3, 100)
            set_fat(d, shared[0])
        f.seek(0)
        f.write(img)

    per_cluster = csize // 32
    json.dump({
        "folders": a.folders,
        "shared_clusters": a.shared,
        "expected_rows": a.folders + per_cluster * a.shared,
        "rows_if_read_per_folder": a.folders * (1 + per_cluster * a.shared),
        "image_bytes": len(img),
        "fat_bytes": spf * bps,
    }, sys.stdout)
    print()


if __name__ == "__main__":
    main()
