#!/usr/bin/env python3
"""Writes the Windows program's icon (16, 32 and 48 px, 32-bit) from the shapes
of packaging/zrv4-standalone.svg, drawn here without its lettering, which no
longer reads at these sizes: make-icon.py OUT.ico"""
import struct
import sys

BODY, EDGE, CREAM, KNOB, LAMP = (0x26, 0x21, 0x1C), (0xB8, 0x9A, 0x62), (0xE8, 0xE0, 0xC8), (0x1A, 0x1A, 0x1A), (0xF0, 0x30, 0x20)


def rounded(x, y, left, top, width, height, radius):
    cx = min(max(x, left + radius), left + width - radius)
    cy = min(max(y, top + radius), top + height - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2 and left <= x <= left + width and top <= y <= top + height


def colour(x, y):
    """The colour at (x, y) of the 128-unit drawing, or None outside it."""
    if (x - 102) ** 2 + (y - 84) ** 2 <= 16:
        return LAMP
    for knob in (32, 56, 80):
        d = (x - knob) ** 2 + (y - 84) ** 2
        if d <= 64:
            return KNOB
        if d <= 100:
            return EDGE
    if rounded(x, y, 16, 34, 96, 30, 4):
        return CREAM
    if rounded(x, y, 8, 24, 112, 80, 8):
        return BODY
    if rounded(x, y, 4, 20, 120, 88, 12):
        return EDGE
    return None


def image(size, samples=4):
    """BGRA rows, bottom-up, each pixel the average of samples x samples points."""
    rows = []
    for py in range(size - 1, -1, -1):
        row = bytearray()
        for px in range(size):
            total, hits = [0, 0, 0], 0
            for sy in range(samples):
                for sx in range(samples):
                    c = colour((px + (sx + 0.5) / samples) * 128 / size, (py + (sy + 0.5) / samples) * 128 / size)
                    if c is not None:
                        hits += 1
                        total = [t + v for t, v in zip(total, c)]
            alpha = 255 * hits // (samples * samples)
            rgb = [t // hits for t in total] if hits else [0, 0, 0]
            row += bytes((rgb[2], rgb[1], rgb[0], alpha))
        rows.append(bytes(row))
    mask = bytes(((size + 31) // 32) * 4 * size)  # transparency comes from alpha
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0, 0, 0, 0, 0, 0)
    return header + b"".join(rows) + mask


def main():
    sizes = (16, 32, 48)
    images = [image(s) for s in sizes]
    out = struct.pack("<HHH", 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for s, data in zip(sizes, images):
        out += struct.pack("<BBBBHHII", s, s, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(sys.argv[1], "wb") as f:
        f.write(out + b"".join(images))


main()
