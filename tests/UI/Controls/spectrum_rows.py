#!/usr/bin/env python3
"""Independent model of the spectrum curve's rows, for the spectrum view's picture test.

Reads the file the test writes (key = value lines; "values" holds the merged bin magnitudes,
"y" the rows the view computed), rebuilds the rows from the curve's definition with numpy and
exits 0 when every row agrees within 1 px, 1 when one does not, 77 when numpy is missing.
"""
import math
import sys

try:
    import numpy as np
except ImportError:
    sys.exit(77)

WIDTHS = [(1/6, 1.0), (1/5, 1.0), (1/4, 1.0), (1/3, 1.01), (1/2, 1.04), (2/3, 1.06), (3/4, 1.09),
          (1.0, 1.13), (1.5, 1.19), (2.0, 1.22), (2.5, 1.27), (1/9, 1.0), (1/12, 1.0), (1/24, 1.0),
          (1/48, 1.0)]


def read(path):
    fields = {}
    with open(path) as f:
        for line in f:
            key, _, value = line.partition('=')
            fields[key.strip()] = value.split()
    return fields


def cubic(s, x):
    """Monotone Hermite segment through s at x."""
    n = len(s)
    q = min(max(int(x), 0), n - 1)
    t = x - q
    y1 = s[q]
    y0 = s[q - 1] if q > 0 else y1
    if q < n - 2:
        y2, y3 = s[q + 1], s[q + 2]
    elif q + 1 < n:
        y2 = y3 = s[q + 1]
    else:
        y2 = y3 = y1
    d0, d1, d2 = y1 - y0, y2 - y1, y3 - y2
    sg = lambda v: -1.0 if v < 0 else 1.0
    m1 = (sg(d0) + sg(d1)) * min(abs(d0), abs(d1), abs(y2 - y0) / 4)
    m2 = (sg(d1) + sg(d2)) * min(abs(d1), abs(d2), abs(y3 - y1) / 4)
    t1 = m1 / 2 + (d1 + 0.6 * d0) / 4
    t2 = m2 / 2 + (d1 + 0.6 * d2) / 4
    return y1 + t1 * t + (3 * d1 - 2 * t1 - t2) * t * t + (t1 + t2 - 2 * d1) * t ** 3


def smoothed_grid(mags, db, rate, f_left, f_right, k):
    b, u = WIDTHS[min(k, 15) - 1]
    bins = len(mags)
    octaves = math.log2(f_right / f_left)
    count = math.ceil(16 * octaves / math.sqrt(b) + 1)
    ratio = 2 ** (octaves / (count - 1))
    out = np.empty(count)
    for m in range(count):
        c = f_left * ratio ** m * 2 * bins / rate
        lo = c * 2 ** (-1.5 * b)
        hi = c + (c - lo) * u
        w = hi - lo
        j0 = math.ceil(lo)
        if j0 >= bins:
            out[m] = -300.0
            continue
        e1 = e2 = 0.0
        if w > 5:
            last = int(hi)
            j = np.arange(j0, last + 1)
            weight = 0.5 - 0.5 * np.cos(2 * np.pi * (j - lo) / w)
            inside = j < bins
            vals = np.where(inside, mags[np.minimum(j, bins - 1)], 0.0)
            if last > bins - 1 and bins >= 8:
                x = 2 * mags[bins - 4:].mean() - mags[bins - 8:bins - 4].mean()
                vals = np.where(inside, vals, x)
            elif last > bins - 1:
                weight = weight[inside]
                vals = vals[inside]
            e1 = 20 * math.log10(abs((weight * vals).sum() / (1e-300 + weight.sum())) + 1e-15)
        if w < 10:
            num = den = 0.0
            n = 0
            while True:
                x = lo + n * w / 12
                if not (x < hi) or not (x < bins):
                    break
                wt = 0.5 - 0.5 * math.cos(2 * math.pi * n / 12)
                num += wt * cubic(db, x)
                den += wt
                n += 1
            e2 = num / (1e-300 + den)
        out[m] = e1 if w >= 10 else (e2 if w <= 5 else e1 * (w / 5 - 1) + e2 * (2 - w / 5))
    return out, ratio


def model_rows(f):
    num = lambda key: float(f[key][0])
    mags = np.array([float(v) for v in f['values']])
    db = 20 * np.log10(np.abs(mags) + 1e-15)
    rate, f_left, f_right = num('rate'), num('freqLeft'), num('freqRight')
    columns, k = int(num('columns')), int(num('smoothing'))
    top, bottom, lmin, lmax = num('top'), num('bottom'), num('levelMin'), num('levelMax')
    bins = len(mags)
    d = (f_right / f_left) ** (1 / (columns - 1))
    i = np.arange(columns + 1)
    freqs = f_left * d ** i[:columns]
    base = 3.01 if num('alignZero') else 10 * math.log10(num('blockSize') / 2048)
    tilt = num('slope') * np.log2(freqs / 1000) + base
    if k >= 1:
        s, grid_ratio = smoothed_grid(mags, db, rate, f_left, f_right, k)
        h = (len(s) - 1) / (columns - 1)
        g = i * h
        low = (i - 0.5) * h
        stop = math.log(rate / 2 / f_left) / math.log(grid_ratio)
    else:
        s = db
        g = f_left * 2 * bins / rate * d ** i
        low = g / math.sqrt(d)
        stop = bins
    scale = 1.0 if lmax == lmin else 1 / (lmax - lmin)
    rows = []
    widest = False
    for c in range(columns):
        if stop <= g[c]:
            break
        if not widest and low[c + 1] - low[c] >= 1:
            widest = True
        if widest:
            a = min(max(int(low[c] + 0.5), 0), len(s) - 1)
            z = min(int(low[c + 1] + 0.5), len(s))
            value = max(s[a:max(z, a + 1)])
        else:
            value = cubic(s, g[c])
        rows.append(top + (bottom - top) * (1 - (value + tilt[c] - lmin) * scale))
    return np.array(rows) - num('gainShift') * (bottom - top) * scale


def main():
    f = read(sys.argv[1])
    expected = model_rows(f)
    got = np.array([float(v) for v in f['y']])
    if len(expected) != len(got):
        print(f'model has {len(expected)} points, the view {len(got)}')
        return 1
    worst = np.max(np.abs(expected - got)) if len(got) else 0.0
    print(f'{len(got)} points, largest difference {worst:.4f} px')
    return 0 if worst <= 1.0 else 1


if __name__ == '__main__':
    sys.exit(main())
