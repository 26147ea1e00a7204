#!/usr/bin/env python3
"""Draws the window icon (a blue USB stick with a green check).

  make_icon.py [OUT.ico]          the window icon, 16, 32 and 48 pixels (assets/zelm_usb.ico)
  make_icon.py --png SIZE OUT     one square PNG of SIZE pixels, for the desktop icon theme
"""
import struct
import sys
import zlib


def pixel(x, y, n):
    s = n / 32.0
    u, v = x / s, y / s
    # metal connector on top
    if 11 <= u < 21 and 2 <= v < 9:
        if 13 <= u < 15 and 4 <= v < 6 or 17 <= u < 19 and 4 <= v < 6:
            return (60, 60, 60, 255)
        return (190, 196, 204, 255)
    # body with rounded lower corners
    if 8 <= u < 24 and 9 <= v < 29:
        corner = (u < 10 or u >= 22) and v >= 27
        if corner:
            return (0, 0, 0, 0)
        # green check mark
        if 12 <= u < 21 and 14 <= v < 24:
            a, b = u - 12, v - 14
            if abs(b - (a + 3)) < 1.3 and a < 3.5 or abs(b - (9.5 - a * 0.9)) < 1.3 and a >= 3:
                return (70, 200, 90, 255)
        return (40, 110, 200, 255)
    return (0, 0, 0, 0)


def dib(n):
    header = struct.pack("<IiiHHIIiiII", 40, n, n * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    rows = []
    for y in reversed(range(n)):
        row = b"".join(struct.pack("BBBB", b, g, r, a) for (r, g, b, a) in
                       (pixel(x, y, n) for x in range(n)))
        rows.append(row)
    mask_row = ((n + 31) // 32) * 4
    mask = b"\x00" * (mask_row * n)
    return header + b"".join(rows) + mask


def main(out):
    sizes = [16, 32, 48]
    images = [dib(n) for n in sizes]
    data = struct.pack("<HHH", 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for n, img in zip(sizes, images):
        data += struct.pack("<BBBBHHII", n, n, 0, 0, 1, 32, len(img), offset)
        offset += len(img)
    data += b"".join(images)
    with open(out, "wb") as f:
        f.write(data)


def png(n, out):
    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))
    raw = b"".join(b"\x00" + b"".join(struct.pack("BBBB", *pixel(x, y, n)) for x in range(n))
                   for y in range(n))
    data = (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", n, n, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
    with open(out, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "--png":
        png(int(sys.argv[2]), sys.argv[3])
    else:
        main(sys.argv[1] if len(sys.argv) > 1 else "assets/zelm_usb.ico")
