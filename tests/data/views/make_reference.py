#!/usr/bin/python3
"""Reference picture of a painted view tree, from a model of the view compositing written apart
from the C++ code. Run from this folder to rewrite the PNG file:  /usr/bin/python3 make_reference.py
Needs numpy (Debian: python3-numpy). The scene is built in tests/UI/CViewPaintTest.cpp the same
way: change both together."""
import struct
import zlib

import numpy as np

W, H = 64, 48
BACKGROUND = (0, 0, 0, 255)


def q15(opacity):
    v = opacity * 32768.0
    return int(np.floor(v + 0.5)) if v >= 0 else -int(np.floor(0.5 - v))


def blend_q15(d, s, k):
    """All four bytes: d + (((s - d) * k + 16384) >> 15), clamped."""
    d = np.asarray(d, dtype=np.int64)
    s = np.asarray(s, dtype=np.int64)
    return np.clip(d + (((s - d) * k + 16384) >> 15), 0, 255)


def blend_bytes(d, x, w, n):
    """Bytes 0-2: d + floor((x - d) * w / 2^n); the fourth byte stays."""
    d = np.asarray(d, dtype=np.int64)
    out = d.copy()
    x = np.asarray(x, dtype=np.int64)
    out[:3] = d[:3] + (((x[:3] - d[:3]) * w) >> n)
    return out


def fill(img, rect, rgb, opacity=1.0):
    """A linear ramp's last entry is the colour itself."""
    k = q15(opacity)
    if k < 129:
        return
    x, y, w, h = rect
    colour = np.array([*rgb, 255])
    img[y:y + h, x:x + w] = colour if k >= 32640 else blend_q15(img[y:y + h, x:x + w], colour, k)


def blend_layer(img, layer, rect, opacity):
    """A scratch copy blended back within the clip."""
    k = q15(opacity)
    if k < 129:
        return
    x, y, w, h = rect
    if k >= 32640:
        img[y:y + h, x:x + w] = layer[y:y + h, x:x + w]
    else:
        img[y:y + h, x:x + w] = blend_q15(img[y:y + h, x:x + w], layer[y:y + h, x:x + w], k)


def tile_alpha(x, y):
    return 255 if x == 0 else (x * 53 + y * 97) % 256


TILE_W, TILE_H = 7, 5


def tiled_mask(img, rect, anchor, rgb):
    """A one-byte coverage layer drawn with its colour, tiled over the clip from the anchor."""
    cx, cy, cw, ch = rect
    colour = np.array([*rgb, 255])
    for py in range(cy, cy + ch):
        for px in range(cx, cx + cw):
            a = tile_alpha((px - anchor[0]) % TILE_W, (py - anchor[1]) % TILE_H)
            if a <= 3:
                continue
            img[py, px] = blend_bytes(img[py, px], colour, a, 8) if a <= 253 else colour


def scene():
    img = np.zeros((H, W, 4), dtype=np.int64)
    img[:, :] = BACKGROUND
    # The backdrop view.
    fill(img, (0, 0, W, H), (40, 80, 120))
    # A view at opacity 0.5 a quarter of the way through a morph from state A to state B.
    clip, f = (8, 8, 24, 16), 0.25
    base = img.copy()
    left = base.copy()
    fill(left, clip, (200, 30, 30))
    blend_layer(base, left, clip, 1 - f)
    entered = base.copy()
    fill(entered, clip, (30, 200, 60))
    blend_layer(base, entered, clip, f)
    blend_layer(img, base, clip, 0.5)
    # A tiled image.
    tiled_mask(img, (36, 4, 24, 20), (36, 4), (250, 200, 20))
    # A disabled view fills with the palette's "Disabled" colour.
    fill(img, (8, 30, 20, 10), (128, 128, 128))
    return img


def write_png(path, img):
    raw = b"".join(b"\x00" + bytes(img[y].astype(np.uint8).tobytes()) for y in range(img.shape[0]))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", img.shape[1], img.shape[0], 8, 6, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


if __name__ == "__main__":
    write_png("scene.png", scene())
