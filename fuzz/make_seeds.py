#!/usr/bin/env python3
"""Small hand-laid FAT32 images for the fuzzer's seed corpus."""
import struct
import sys


def image(bps=512, spc=1, reserved=1, nfats=1, spf=1, clusters=16, rootclus=2):
    total = reserved + nfats * spf + clusters * spc
    img = bytearray(total * bps)
    struct.pack_into("<3s8sHBHBHHBHHHII", img, 0, b"\xEB\x58\x90", b"MSWIN4.1", bps, spc,
                     reserved, nfats, 0, 0, 0xF8, 0, 32, 64, 0, total)
    struct.pack_into("<II", img, 36, spf, 0)
    struct.pack_into("<I", img, 44, rootclus)
    img[510:512] = b"\x55\xAA"
    fat = reserved * bps
    data = (reserved + nfats * spf) * bps

    def set_fat(c, v):
        for n in range(nfats):
            struct.pack_into("<I", img, fat + n * spf * bps + 4 * c, v)

    def entry(c, slot, name11, attr, first, size):
        at = data + (c - 2) * bps * spc + slot * 32
        img[at:at + 11] = name11
        img[at + 11] = attr
        struct.pack_into("<H", img, at + 20, first >> 16)
        struct.pack_into("<HI", img, at + 26, first & 0xFFFF, size)

    set_fat(0, 0x0FFFFFF8)
    set_fat(1, 0x0FFFFFFF)
    set_fat(rootclus, 0x0FFFFFFF)
    return img, set_fat, entry


def main(out):
    seeds = {}

    img, set_fat, entry = image()
    entry(2, 0, b"\xE5ILE    TXT", 0x20, 5, 100)
    entry(2, 1, b"SUB        ", 0x10, 3, 0)
    entry(2, 2, b"\xE5OEXT      ", 0x20, 0, 4096)
    entry(2, 3, b"\xE5l\0o\0n\0g\0.\0", 0x0F, 0, 0)
    set_fat(3, 0x0FFFFFFF)
    entry(3, 0, b".          ", 0x10, 3, 0)
    entry(3, 1, b"..         ", 0x10, 0, 0)
    entry(3, 2, b"\xE5\x80\xE1\x9C    JPG", 0x20, 9, 7)
    entry(3, 4, b"\xE5LD        ", 0x10, 4, 0)
    seeds["tree.img"] = img

    img, set_fat, entry = image(clusters=8)
    set_fat(2, 3)
    set_fat(3, 2)  # a looping root chain
    entry(2, 0, b"BACK       ", 0x10, 2, 0)
    entry(3, 0, b"\xE5NE     TXT", 0x20, 6, 1)
    seeds["loop.img"] = img

    img, set_fat, entry = image(bps=4096, spc=2, reserved=2, nfats=2, clusters=6)
    entry(2, 0, b"\xE5ILE    BIN", 0x20, 0x00010005, 123456)
    seeds["big_sectors.img"] = img

    img, set_fat, entry = image(clusters=40)
    for depth in range(1, 34):  # deeper than the scan goes
        parent = 2 if depth == 1 else depth + 1
        entry(parent, 0, b"D%-10d" % depth, 0x10, depth + 2, 0)
        set_fat(depth + 2, 0x0FFFFFFF)
        entry(depth + 2, 1, b"\xE5%-10d" % depth, 0x20, 7, 1)
    seeds["deep.img"] = img

    # Fan-out: 24 folders, each one cluster of its own running on into one shared chain of
    # 8 clusters full of deleted entries (cross-linked directories).
    img, set_fat, entry = image(clusters=48)
    shared = list(range(40, 48))
    for i, c in enumerate(shared):
        set_fat(c, shared[i + 1] if i + 1 < len(shared) else 0x0FFFFFFF)
        for slot in range(16):
            entry(c, slot, b"\xE5%-7dBIN" % (i * 16 + slot), 0x20, 3, 1000)
    root = [2, 3]
    set_fat(2, 3)
    set_fat(3, 0x0FFFFFFF)
    for f in range(24):
        own = 10 + f
        entry(root[f // 16], f % 16, b"F%-10d" % f, 0x10, own, 0)
        entry(own, 0, b".          ", 0x10, own, 0)
        entry(own, 1, b"..         ", 0x10, 0, 0)
        entry(own, 2, b"\xE5WN%-5dTXT" % f, 0x20, 4, 10)
        set_fat(own, shared[0])
    seeds["fanout.img"] = img

    for name, data in seeds.items():
        with open(f"{out}/{name}", "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main(sys.argv[1])
