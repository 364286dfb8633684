#!/usr/bin/python3
"""Reference pictures of the raster scenes, from a model of the drawing formulas written apart
from the C++ code. Run from this folder to rewrite the PNG files:  /usr/bin/python3 make_reference.py
Needs numpy (Debian: python3-numpy). The scenes are described in tests/Other/CLinearBitmapSceneTest.cpp
the same way: change both together."""
import struct
import zlib

import numpy as np

W, H = 48, 32


def background():
    y, x = np.mgrid[0:H, 0:W]
    img = np.zeros((H, W, 4), dtype=np.int64)
    img[..., 0] = (x * 5) & 255
    img[..., 1] = (y * 8) & 255
    img[..., 2] = (x * 3 + y * 2) & 255
    img[..., 3] = 200
    return img


def linear_ramp(r, g, b):
    t = np.arange(256) / 255.0
    ramp = np.zeros((256, 4), dtype=np.int64)
    for c, v in enumerate((r, g, b)):
        ramp[:, c] = np.floor(t * v + 0.5)
    ramp[:, 3] = 255
    return ramp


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


# Source pictures: (stored bytes per pixel, function giving the source pixel at x, y).
def mask_source(x, y):
    if x < 3:
        a = 0
    elif x < 12:
        a = 255
    elif x < 16:
        a = (x * 37 + y * 11) % 256
    else:
        a = 255 if y % 2 else 0
    return (a,)


def level_source(x, y):
    level = 100 if 4 <= x <= 9 else (x * 13 + y * 7) & 255
    if x < 2:
        a = 0
    elif x < 4:
        a = 128
    elif x < 10:
        a = 255
    elif x < 14:
        a = 200
    else:
        a = (x * 20 + y * 9) & 255
    return (level, a)


def colour_source(x, y):
    """Blue, green, red, alpha, as the layers' raw four-byte pixels."""
    if 2 <= x <= 5:
        return (90, 60, 30, 255)
    b, g, r = (x * 12) & 255, (y * 40) & 255, (255 - x * 10) & 255
    if x < 2 or x == 6:
        a = 0
    elif x <= 8:
        a = 255
    elif x <= 12:
        a = 100 + x
    else:
        a = 255
    return (b, g, r, a)


LW, LH = 20, 6


def classify(alpha):
    if alpha <= 3:
        return 0
    return 1 if alpha <= 253 else 2


def stored(channels, src):
    """(class, stored bytes) of a source pixel in a layer of the given channel count."""
    alpha = src[-1]
    cls = classify(alpha)
    if channels == 1:
        data = [alpha]
    elif channels == 2:
        data = [src[0], alpha]
    else:
        data = [src[2], src[1], src[0], alpha if cls == 1 else 255]
    return cls, data


def run_types(channels, row):
    """Run type of every pixel of a row: classes, runs closed on a change or at 8191 pixels,
    uniform opaque runs of type 3."""
    types = [0] * len(row)
    start = 0
    while start < len(row):
        cls = row[start][0]
        end = start
        while end < len(row) and row[end][0] == cls and end - start < 8191:
            end += 1
        t = cls
        if cls == 2:
            colour = lambda p: p[1][:1] if channels == 2 else (p[1][:3] if channels == 4 else [])
            if all(colour(row[i]) == colour(row[start]) for i in range(start, end)):
                t = 3
        for i in range(start, end):
            types[i] = t
        start = end
    return types


def draw_pixel(d, channels, t, data, k, ramp):
    translucent = k < 32640
    c = ramp[255]
    if t == 0:
        return d
    if channels == 1:
        a = data[0]
        if translucent:
            return blend_bytes(d, c, a * k, 23) if t == 1 else blend_bytes(d, c, k, 15)
        return blend_bytes(d, c, a, 8) if t == 1 else c.copy()
    if channels == 2:
        entry = ramp[data[0]]
        if translucent:
            if t == 1:
                return blend_q15(d, entry, (k >> 8) * data[1])
            return blend_q15(d, entry, k) if t == 2 else blend_bytes(d, entry, k, 15)
        return blend_bytes(d, entry, data[1], 8) if t == 1 else entry.copy()
    s = np.array(data, dtype=np.int64)
    if translucent:
        return blend_q15(d, s, (k >> 8) * s[3]) if t == 1 else blend_q15(d, s, k)
    if t == 1:
        return blend_q15(d, s, int(s[3]) * 128)
    if t == 2:
        return s
    return np.array([s[0], s[1], s[2], 255])


def blit(img, channels, source, ramp, opacity, x, y, clip):
    if opacity < 0.005:
        return
    k = q15(opacity)
    cx0, cy0, cw, ch = clip
    for ly in range(LH):
        row = [stored(channels, source(lx, ly)) for lx in range(LW)]
        types = run_types(channels, row)
        for lx in range(LW):
            px, py = x + lx, y + ly
            if cx0 <= px < cx0 + cw and cy0 <= py < cy0 + ch:
                img[py, px] = draw_pixel(img[py, px].copy(), channels, types[lx], row[lx][1], k, ramp)


def fill(img, rect, ramp, index, opacity):
    k = q15(opacity)
    if k < 129:
        return
    colour = np.array([255, 255, 255, 255]) if index > 255 else np.array([*ramp[index][:3], 255])
    x, y, w, h = rect
    area = img[y:y + h, x:x + w]
    img[y:y + h, x:x + w] = colour if k >= 32640 else blend_q15(area, colour, k)


def column(img, x, y0, weights, colour):
    for i, w in enumerate(weights):
        w = ((w + 32768) & 0xFFFF) - 32768
        img[y0 + i, x] = blend_q15(img[y0 + i, x], colour, w)


def layers_scene():
    img = background()
    orange = linear_ramp(250, 120, 30)
    cyan = linear_ramp(60, 200, 255)
    full = (0, 0, W, H)
    blit(img, 1, mask_source, orange, 1.0, 2, 1, (5, 0, 40, H))
    blit(img, 1, mask_source, orange, 0.3, 24, 1, full)
    blit(img, 2, level_source, cyan, 1.0, 2, 9, full)
    blit(img, 2, level_source, cyan, 0.3, 24, 9, (30, 10, 18, 4))
    blit(img, 4, colour_source, orange, 1.0, 2, 17, (9, 0, 39, H))
    blit(img, 4, colour_source, orange, 0.3, 24, 17, full)
    return img


def fills_scene():
    img = background()
    white = linear_ramp(255, 255, 255)
    green = linear_ramp(40, 220, 90)
    fill(img, (0, 2, 20, 5), white, 200, 0.5)
    fill(img, (20, 2, 10, 5), green, 255, 1.0)
    fill(img, (30, 2, 10, 5), green, 300, 0.3)
    fill(img, (0, 10, 48, 4), green, 128, 0.0039)
    n = 12
    step = int((32000 - 0) / (n - 1))
    column(img, 40, 16, [i * step for i in range(n)], np.array([0, 0, 255, 255]))
    column(img, 41, 16, [(i * 2731) % 32768 for i in range(n)], np.array([255, 0, 0, 255]))
    k = 10000
    img[31, 0:48] = blend_q15(img[31, 0:48], np.array([255, 0, 0, 255]), k)
    img[0:31, 47] = np.array([10, 20, 30, 255])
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
    write_png("layers.png", layers_scene())
    write_png("fills.png", fills_scene())
