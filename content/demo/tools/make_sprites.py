#!/usr/bin/env python3
# Draws the demo's small sprites (resources/Sprites/*.png): the eight frames of the flip-book, a
# spinner of eight dots whose lit dot goes round with a fading trail, and the round dot of the radar
# chart's corners. Plain Python (zlib), no imaging library: rerun after changing the shapes.
import math
import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "Sprites")


def write_png(path, w, h, pixels):
    rows = b"".join(b"\0" + bytes(pixels[y * w * 4:(y + 1) * w * 4]) for y in range(h))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def disc_cover(px, py, cx, cy, r):
    # Coverage of pixel (px, py) by a disc, 4x4 samples.
    n = 0
    for sy in range(4):
        for sx in range(4):
            x, y = px + (sx + 0.5) / 4, py + (sy + 0.5) / 4
            if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                n += 1
    return n / 16


def over(dst, i, rgb, a):
    # Straight-alpha "over" of a colour onto pixel i.
    da = dst[i + 3] / 255
    oa = a + da * (1 - a)
    if oa <= 0:
        return
    for c in range(3):
        dst[i + c] = round((rgb[c] * a + dst[i + c] * da * (1 - a)) / oa)
    dst[i + 3] = round(oa * 255)


def spinner_frame(k, size=240):
    px = [0] * (size * size * 4)
    c = size / 2
    ring, dot = size * 0.34, size * 0.1
    lit = (255, 204, 51)
    dim = (120, 140, 190)
    for d in range(8):
        # Dot d, clockwise from the top; frame k lights dot k, the three before it fade out.
        a = math.pi / 2 - d * math.pi / 4
        cx, cy = c + math.cos(a) * ring, c - math.sin(a) * ring
        behind = (k - d) % 8
        if behind == 0:
            rgb, alpha, r = lit, 1.0, dot * 1.25
        elif behind < 4:
            t = behind / 4
            rgb = tuple(round(lit[i] * (1 - t) + dim[i] * t) for i in range(3))
            alpha, r = 1.0 - 0.2 * behind, dot * (1.25 - 0.08 * behind)
        else:
            rgb, alpha, r = dim, 0.35, dot * 0.9
        for y in range(int(cy - r - 1), int(cy + r + 2)):
            for x in range(int(cx - r - 1), int(cx + r + 2)):
                cover = disc_cover(x, y, cx, cy, r)
                if cover > 0:
                    over(px, (y * size + x) * 4, rgb, alpha * cover)
    return size, px


def dot(size=32):
    px = [0] * (size * size * 4)
    for y in range(size):
        for x in range(size):
            cover = disc_cover(x, y, size / 2, size / 2, size / 2 - 1)
            i = (y * size + x) * 4
            px[i:i + 4] = [255, 255, 255, round(255 * cover)]
    return size, px


os.makedirs(OUT, exist_ok=True)
for k in range(8):
    size, px = spinner_frame(k)
    write_png(os.path.join(OUT, "spinner_%d.png" % k), size, size, px)
size, px = dot()
write_png(os.path.join(OUT, "dot.png"), size, size, px)
