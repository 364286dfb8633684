#!/usr/bin/python3
"""Reference picture of the stroke scene (a brush polyline, a thin curve, a fill between two
curves), from a model of the stroke formulas written apart from the C++ code. Run from this
folder:  /usr/bin/python3 make_stroke_reference.py  (needs numpy). The scene is drawn the same
way in tests/Other/CPixelOpSceneTest.cpp: change both together."""
import math

import numpy as np

from make_reference import blend_q15, linear_ramp, q15, write_png

W, H = 96, 64
OFFSET_X, OFFSET_Y = -10, 5
CLIP = (4, 3, 88, 58)


def background():
    y, x = np.mgrid[0:H, 0:W]
    img = np.zeros((H, W, 4), dtype=np.int64)
    img[..., 0] = (x * 2) & 255
    img[..., 1] = (y * 3) & 255
    img[..., 2] = (255 - x - y) & 255
    img[..., 3] = 255
    return img


def round_half_away(v):
    return math.floor(v + 0.5) if v >= 0 else -math.floor(0.5 - v)


# Brush: a disc sampled with 40 lines per pixel row, exact overlap lengths.
def render_disc(size, diameter, cx, cy):
    r2 = (diameter / 2) ** 2
    out = np.zeros((size, size), dtype=np.int64)
    for i in range(size):
        acc = [0.0] * size
        for j in range(40):
            y = i - cy + (0.0125 + 0.025 * j)
            if y * y >= r2:
                continue
            h = math.sqrt(r2 - y * y)
            for k in range(size):
                a = k - cx
                low = a if a > -h else -h
                high = a + 1.0 if a + 1.0 < h else h
                acc[k] += high - low if high > low else 0.0
        for k in range(size):
            out[i, k] = round_half_away(acc[k] * 6.375)
    return out


class Brush:
    def __init__(self, diameter, bits=4):
        n = math.ceil(1 + diameter)
        self.size = min(n, 16)
        radius = diameter / 2 if n <= 16 else 7.5
        self.diameter = diameter
        self.bits = bits
        d = 1 << bits
        self.cells = {}
        for sy in range(d):
            for sx in range(d):
                self.cells[(sx, sy)] = render_disc(self.size, 2 * radius, radius + sx / d, radius + sy / d)
        self.center_offset = radius - 0.5


def clip_segment(box, x0, y0, x1, y1):
    def code(x, y):
        c = 0
        if x < box[0]:
            c |= 8
        elif x > box[2]:
            c |= 4
        if y < box[1]:
            c |= 2
        elif y > box[3]:
            c |= 1
        return c

    c0, c1 = code(x0, y0), code(x1, y1)
    while c0 or c1:
        if c0 & c1:
            return None
        first = c0 != 0
        c = c0 if first else c1
        if c & 8:
            x = box[0]
            y = y0 + (y1 - y0) * (x - x0) / (x1 - x0)
        elif c & 4:
            x = box[2]
            y = y0 + (y1 - y0) * (x - x0) / (x1 - x0)
        elif c & 2:
            y = box[1]
            x = x0 + (x1 - x0) * (y - y0) / (y1 - y0)
        else:
            y = box[3]
            x = x0 + (x1 - x0) * (y - y0) / (y1 - y0)
        if first:
            x0, y0 = x, y
            c0 = code(x0, y0)
        else:
            x1, y1 = x, y
            c1 = code(x1, y1)
    return x0, y0, x1, y1


def brush_coverage(points, brush):
    """Coverage in buffer coordinates (16-pixel margin): the maximum of every stamped mask."""
    L = brush.size
    cov = np.zeros((H + 32, W + 32), dtype=np.int64)
    shift_x = OFFSET_X + 16 - brush.center_offset
    shift_y = OFFSET_Y + 16 - brush.center_offset
    box = (0.00001, 0.00001, W - L + 32 - 0.00001, H - L + 32 - 0.00001)
    one = 1 << 20
    frac_shift = 20 - brush.bits
    sub_mask = (1 << brush.bits) - 1

    def stamp(x, y, sx, sy, n):
        for _ in range(n):
            cx = min(max(x >> 20, 0), W + 32 - L)
            cy = min(max(y >> 20, 0), H + 32 - L)
            mask = brush.cells[((x >> frac_shift) & sub_mask, (y >> frac_shift) & sub_mask)]
            region = cov[cy:cy + L, cx:cx + L]
            np.maximum(region, mask, out=region)
            x += sx
            y += sy

    last = None
    for (ax, ay), (bx, by) in zip(points, points[1:]):
        clipped = clip_segment(box, ax + shift_x, ay + shift_y, bx + shift_x, by + shift_y)
        last = clipped
        if clipped is None:
            continue
        x0, y0, x1, y1 = clipped
        dx, dy = x1 - x0, y1 - y0
        n = max(1, math.floor(math.sqrt(dx * dx + dy * dy) * 3.7 / brush.diameter))
        step = one / n
        stamp(math.floor(x0 * one), math.floor(y0 * one), round_half_away(dx * step), round_half_away(dy * step), n)
    if last is not None:
        stamp(math.floor(last[2] * one), math.floor(last[3] * one), 0, 0, 1)
    return cov


def composite(img, cov, colour, opacity):
    a = min(max(round_half_away(opacity * 128 * 1.0), 0), 128)
    cx, cy, cw, ch = CLIP
    for y in range(cy, cy + ch):
        for x in range(cx, cx + cw):
            v = int(cov[y + 16, x + 16])
            if v < 3:
                continue
            img[y, x] = blend_q15(img[y, x], colour, v * 128 if a == 128 else v * a)


def curve_columns(ys):
    """(column offset i, point row, run top, run end) of a curve, per the vertical-run split."""
    rows = [int(y + 0.5) + OFFSET_Y for y in ys]  # truncating, like the C++ cast for y > -0.5
    out = []
    inherited = None
    for i, y in enumerate(rows):
        nxt = rows[i + 1] if i + 1 < len(rows) else y
        d = abs(nxt - y) + 1
        h, r = d >> 1, d - (d >> 1)
        if nxt > y:
            own, passed = (y, y + h), (y + h, y + h + r)
        elif nxt < y:
            own, passed = (y - h + 1, y + 1), (y - h + 1 - r, y - h + 1)
        else:
            own, passed = (y, y + 1), (y, y + 1)
        frm = inherited if inherited is not None else (y, y + 1)
        out.append((i, y, min(frm[0], own[0]), max(frm[1], own[1])))
        inherited = passed
    return out


def visible(x0, count, margin):
    cx, cy, cw, ch = CLIP
    start = cx - margin - OFFSET_X
    end = cx + cw + margin - OFFSET_X
    if x0 >= end:
        return 0, 0
    skip = max(start - x0, 0)
    kept = min(count - skip, end - (x0 + skip))
    return skip, kept


def thin_curve(img, x0, ys, colour, opacity):
    k = q15(opacity)
    skip, kept = visible(x0, len(ys), 1)
    if kept < 2:
        return
    cx, cy, cw, ch = CLIP
    first_column = x0 + skip + OFFSET_X
    for i, _, top, end in curve_columns(ys[skip:skip + kept]):
        x = first_column + i
        if x >= cx + cw:
            break
        if x < cx:
            continue
        for y in range(max(top, cy), min(end, cy + ch)):
            img[y, x] = colour if k >= 32640 else blend_q15(img[y, x], colour, k)


def fill_between(img, x0, ys, ys2, colour, opacity, edge, peak):
    k = min(max(round_half_away(opacity * 32768), 0), 32767)
    skip, kept = visible(x0, len(ys), 1)
    cx, cy, cw, ch = CLIP
    first_column = x0 + skip + OFFSET_X
    first = curve_columns(ys[skip:skip + kept])
    second = curve_columns(ys2[skip:skip + kept])
    for (i, row, top, end), (_, row2, top2, end2) in zip(first, second):
        x = first_column + i
        if x >= cx + cw:
            break
        if x < cx:
            continue
        upper_first = row <= row2
        u = top if upper_first else top2
        e = end2 if upper_first else end
        upper_value, lower_value = (peak, edge) if upper_first else (edge, peak)
        m = e - u - 2
        per_row = (lower_value - upper_value) / (m if m >= 2 else 1)
        frm, to = max(u + 1, cy), min(e, cy + ch)
        if to <= frm:
            continue

        def weight(y):
            return min(max(round_half_away((upper_value + per_row * (y - (u + 1))) * k), 0), 32767)

        start_w, end_w = weight(frm), weight(to)
        n = to - frm
        diff = end_w - start_w
        div = n - 1 if n > 1 else 1
        step = abs(diff) // div * (1 if diff >= 0 else -1)
        w = start_w
        for y in range(frm, to):
            img[y, x] = blend_q15(img[y, x], colour, w)
            w += step


def scene():
    img = background()
    fill_ys = [20 + 8 * math.sin(i * 0.1) for i in range(100)]
    fill_ys2 = [45 + 6 * math.cos(i * 0.13) for i in range(100)]
    fill_between(img, 2, fill_ys, fill_ys2, np.array([80, 120, 255, 255]), 0.7, 0.9, 0.1)
    thin_ys = [30 + 20 * math.sin(i * 0.15) for i in range(96)]
    thin_curve(img, 5, thin_ys, np.array([40, 255, 120, 255]), 0.6)
    brush = Brush(3.0)
    cov = brush_coverage([(14.0, 10.0), (50.0, 40.0), (70.0, 12.0), (100.0, 30.0)], brush)
    composite(img, cov, np.array([255, 200, 40, 255]), 0.8)
    return img


if __name__ == "__main__":
    write_png("strokes.png", scene())
