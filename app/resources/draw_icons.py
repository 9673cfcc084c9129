#!/usr/bin/python3
"""Draws the tray glyph (a ring around a dot) as 8-bit grey-with-alpha PNGs.

Run once from this directory; the PNGs are committed. Only the standard
library is used: each pixel's coverage is sampled on a 4 x 4 grid.
"""
import struct
import zlib


def coverage(x, y, size):
    c = size / 2.0
    r = ((x - c) ** 2 + (y - c) ** 2) ** 0.5 / size
    ring = 0.36 <= r <= 0.47
    dot = r <= 0.15
    return ring or dot


def png(size):
    rows = []
    for py in range(size):
        row = bytearray([0])  # filter type: none
        for px in range(size):
            hits = sum(coverage(px + (i + 0.5) / 4, py + (j + 0.5) / 4, size)
                       for i in range(4) for j in range(4))
            row += bytes([0x20, round(255 * hits / 16)])  # dark grey, alpha
        rows.append(bytes(row))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", size, size, 8, 4, 0, 0, 0)  # 8-bit grey + alpha
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))


for size in (16, 32):
    with open("icon-%d.png" % size, "wb") as f:
        f.write(png(size))
