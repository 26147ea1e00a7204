#!/usr/bin/env python3
"""A small exFAT volume for the fuzzer's corpus: mkfs.exfat's boot region, FAT, bitmap,
up-case table and root moved close together (64 clusters of 512 bytes), with deleted
files, a deleted folder holding one and a file whose FAT chain is whole.
Usage: make_exfat_seed.py MKFS_IMAGE OUT   (MKFS_IMAGE: 4 MiB, mkfs.exfat -c 512)"""
import struct
import sys

src, dst = sys.argv[1], sys.argv[2]
d = bytearray(open(src, "rb").read())
fatoff, fatlen, heap, count, root = struct.unpack_from("<IIIII", d, 80)
ss = cs = 512
newfat, newheap, newcount = 24, 25, 64
out = bytearray(ss * newheap + cs * newcount)
out[0:12 * ss] = d[0:12 * ss]
out[newfat * ss:(newfat + 1) * ss] = d[fatoff * ss:fatoff * ss + ss]
for c in range(2, 2 + newcount):
    s, t = heap * ss + (c - 2) * cs, newheap * ss + (c - 2) * cs
    out[t:t + cs] = d[s:s + cs]
struct.pack_into("<QIIII", out, 72, len(out) // ss, newfat, 1, newheap, newcount)


def rotate16(s, b):
    return (((s >> 1) | ((s & 1) << 15)) + b) & 0xFFFF


def name_hash(name):
    h = 0
    for ch in name.upper():
        for b in (ord(ch) & 0xFF, ord(ch) >> 8):
            h = rotate16(h, b)
    return h


def deleted_set(name, cluster, size, directory=False, no_fat_chain=True):
    n = (len(name) + 14) // 15
    e = bytearray(32 * (2 + n))
    e[0], e[1] = 0x85, 1 + n
    struct.pack_into("<H", e, 4, 0x10 if directory else 0x20)
    e[32], e[33], e[35] = 0xC0, 3 if no_fat_chain else 1, len(name)
    struct.pack_into("<HxxQxxxxIQ", e, 36, name_hash(name), size, cluster, size)
    u = name.encode("utf-16-le")
    for i in range(n):
        e[64 + 32 * i] = 0xC1
        chunk = u[30 * i:30 * i + 30]
        e[64 + 32 * i + 2:64 + 32 * i + 2 + len(chunk)] = chunk
    s = 0
    for i, b in enumerate(e):
        if i not in (2, 3):
            s = rotate16(s, b)
    struct.pack_into("<H", e, 2, s)
    for i in range(2 + n):
        e[32 * i] &= 0x7F
    return e


at = newheap * ss + (root - 2) * cs
while out[at] != 0:
    at += 32
for s in (deleted_set("a.txt", 40, 700), deleted_set("folder", 50, 512, True),
          deleted_set("chained file name.bin", 44, 1500, no_fat_chain=False)):
    out[at:at + len(s)] = s
    at += len(s)
folder = newheap * ss + (50 - 2) * cs
s = deleted_set("inner.txt", 52, 100)
out[folder:folder + len(s)] = s
for c, nxt in ((44, 46), (46, 47), (47, 0xFFFFFFFF)):
    struct.pack_into("<I", out, newfat * ss + 4 * c, nxt)
checksum = 0
for i in range(11 * ss):
    if i not in (106, 107, 112):
        checksum = (((checksum >> 1) | ((checksum & 1) << 31)) + out[i]) & 0xFFFFFFFF
for i in range(0, ss, 4):
    struct.pack_into("<I", out, 11 * ss + i, checksum)
open(dst, "wb").write(out)
