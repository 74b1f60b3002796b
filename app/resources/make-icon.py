#!/usr/bin/env python3
"""Draws the program's icon (an envelope with an arrow into a tray) and writes
varnok.ico (16, 24, 32, 48, 64 and 256 pixels, PNG-compressed entries) and
varnok.png (256 pixels) beside this script. Standard library only."""
import os
import struct
import zlib

BLUE = (31, 94, 168)
WHITE = (250, 250, 250)
FLAP = (196, 210, 228)
GREEN = (46, 160, 67)


def inside_polygon(x, y, points):
    result = False
    j = len(points) - 1
    for i, (xi, yi) in enumerate(points):
        xj, yj = points[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            result = not result
        j = i
    return result


def rounded_square(x, y, radius=0.18):
    cx = min(max(x, radius), 1 - radius)
    cy = min(max(y, radius), 1 - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


ENVELOPE = [(0.16, 0.30), (0.84, 0.30), (0.84, 0.72), (0.16, 0.72)]
FLAP_SHAPE = [(0.16, 0.30), (0.84, 0.30), (0.50, 0.55)]
ARROW = [(0.62, 0.52), (0.74, 0.52), (0.74, 0.66), (0.82, 0.66), (0.68, 0.82),
         (0.54, 0.66), (0.62, 0.66)]


def colour_at(x, y):
    """RGBA of the icon at (x, y) in the unit square."""
    if not rounded_square(x, y):
        return (0, 0, 0, 0)
    if inside_polygon(x, y, ARROW):
        return GREEN + (255,)
    if inside_polygon(x, y, FLAP_SHAPE):
        return FLAP + (255,)
    if inside_polygon(x, y, ENVELOPE):
        return WHITE + (255,)
    return BLUE + (255,)


def render(size, samples=4):
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            total = [0, 0, 0, 0]
            for sy in range(samples):
                for sx in range(samples):
                    r, g, b, a = colour_at((px + (sx + 0.5) / samples) / size,
                                           (py + (sy + 0.5) / samples) / size)
                    total[0] += r * a
                    total[1] += g * a
                    total[2] += b * a
                    total[3] += a
            alpha = total[3]
            if alpha:
                row += bytes((round(total[0] / alpha), round(total[1] / alpha),
                              round(total[2] / alpha), round(alpha / samples ** 2)))
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return rows


def png(size, rows):
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    raw = b"".join(b"\0" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    sizes = [16, 24, 32, 48, 64, 256]
    images = [png(size, render(size)) for size in sizes]
    header = struct.pack("<HHH", 0, 1, len(sizes))
    offset = len(header) + 16 * len(sizes)
    directory = b""
    for size, image in zip(sizes, images):
        directory += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32,
                                 len(image), offset)
        offset += len(image)
    with open(os.path.join(here, "varnok.ico"), "wb") as out:
        out.write(header + directory + b"".join(images))
    with open(os.path.join(here, "varnok.png"), "wb") as out:
        out.write(images[-1])


if __name__ == "__main__":
    main()
