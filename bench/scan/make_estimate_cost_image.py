#!/usr/bin/env python3
"""A sparse FAT32 image whose root holds ROWS deleted entries that each claim a file of
4 GiB - 1 from the first free cluster on: the case where a row's estimate would walk the
whole FAT. mkfs.fat makes the volume; the entries are written into a root chain taken
from the clusters right behind the root.
    make_estimate_cost_image.py IMAGE ROWS [SIZE_MIB]"""
import struct
import subprocess
import sys

image, rows = sys.argv[1], int(sys.argv[2])
size_mib = int(sys.argv[3]) if len(sys.argv) > 3 else 4096
with open(image, "wb") as f:
    f.truncate(size_mib * 1024 * 1024)
subprocess.run(["mkfs.fat", "-F", "32", "-s", "1", "-S", "512", image],
               check=True, stdout=subprocess.DEVNULL)
with open(image, "r+b") as f:
    boot = f.read(512)
    bps, spc, reserved, nfats = struct.unpack_from("<HBHB", boot, 11)
    spf, root = struct.unpack_from("<I", boot, 36)[0], struct.unpack_from("<I", boot, 44)[0]
    cluster = bps * spc
    fat = reserved * bps
    data = (reserved + nfats * spf) * bps
    per_cluster = cluster // 32
    chain = [root] + [root + 1 + i for i in range((rows + per_cluster - 1) // per_cluster)]
    first_free = chain[-1] + 1
    for copy in range(nfats):
        for i, c in enumerate(chain):
            nxt = chain[i + 1] if i + 1 < len(chain) else 0x0FFFFFFF
            f.seek(fat + copy * spf * bps + 4 * c)
            f.write(struct.pack("<I", nxt))
    for r in range(rows):
        c = chain[r // per_cluster]
        f.seek(data + (c - 2) * cluster + (r % per_cluster) * 32)
        name = b"\xe5%07d" % r + b"BIN"
        f.write(name + bytes([0x20]) + bytes(8) + struct.pack("<H", first_free >> 16)
                + bytes(4) + struct.pack("<HI", first_free & 0xFFFF, 0xFFFFFFFF))
