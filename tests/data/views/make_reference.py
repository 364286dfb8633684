#!/usr/bin/python3
"""Reference picture of a painted view tree, from a model of the view compositing written apart
from the C++ code. Run from this folder to rewrite the PNG file:  /usr/bin/python3 make_reference.py
Needs numpy (Debian: python3-numpy). The scene is built in tests/UI/CViewPaintTest.cpp the same
way: change both together."""
import os
import sys

import numpy as np

# The pixel formulas and the PNG writer of the raster model.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "raster"))
from make_reference import blend_bytes, blend_q15, q15, write_png  # noqa: E402

W, H = 64, 48
BACKGROUND = (0, 0, 0, 255)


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


if __name__ == "__main__":
    write_png("scene.png", scene())
