#!/usr/bin/env python3
"""Makes the benchmark's data.

  make_bench_tree.py tree ROOT [FILES]   a tree of FILES small files (default 100000) in
                                         10 x 10 x 10 nested folders, files at every level
  make_bench_tree.py copy ROOT [MIB]     one flat folder of files of mixed sizes, MIB in all
                                         (default 1024): many small photos and documents,
                                         some medium, a few large videos
"""
import os
import random
import sys


def make_tree(root, files):
    rng = random.Random(1)
    folders = [root]
    for a in range(10):
        for b in range(10):
            for c in range(10):
                folders.append(os.path.join(root, f"D{a}", f"S{b}", f"T{c}"))
            folders.append(os.path.join(root, f"D{a}", f"S{b}"))
        folders.append(os.path.join(root, f"D{a}"))
    for folder in folders:
        os.makedirs(folder, exist_ok=True)
    kinds = [".JPG", ".jpg", ".png", ".mp4", ".txt", ".pdf", ".docx", ".zip", "", ".exe"]
    for i in range(files):
        folder = folders[rng.randrange(len(folders))]
        name = f"F{i:06d}{kinds[i % len(kinds)]}"
        with open(os.path.join(folder, name), "wb") as f:
            f.write(b"x" * (i % 257))


def make_copy_source(root, mib):
    rng = random.Random(2)
    os.makedirs(root, exist_ok=True)
    total = mib << 20
    block = os.urandom(64 << 20)
    written = 0
    n = 0
    # Roughly a tenth of the bytes in small files, a third in medium ones, the rest large.
    plan = [(0.10, 4 << 10, 256 << 10), (0.35, 256 << 10, 8 << 20), (0.55, 20 << 20, 64 << 20)]
    for share, low, high in plan:
        target = written + int(total * share)
        while written < target:
            size = min(rng.randrange(low, high), target - written)
            start = rng.randrange(0, len(block) - size + 1)
            with open(os.path.join(root, f"file{n:05d}.bin"), "wb") as f:
                f.write(block[start:start + size])
            written += size
            n += 1
    print(f"{n} files, {written} bytes", file=sys.stderr)


if __name__ == "__main__":
    if len(sys.argv) < 3 or sys.argv[1] not in ("tree", "copy"):
        sys.exit(__doc__)
    if sys.argv[1] == "tree":
        make_tree(sys.argv[2], int(sys.argv[3]) if len(sys.argv) > 3 else 100000)
    else:
        make_copy_source(sys.argv[2], int(sys.argv[3]) if len(sys.argv) > 3 else 1024)
