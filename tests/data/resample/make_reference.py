#!/usr/bin/python3
"""Reference output of the layer resampler, from a model of the Lanczos formulas written apart
from the C++ code. Run from this folder to rewrite resampled.bin:  /usr/bin/python3 make_reference.py
Needs numpy (Debian: python3-numpy). The source pictures and cases are built the same way in
tests/Other/CImageResamplerTest.cpp: change both together.

File: for each case in order, u16 width, u16 height, then width * height * channels bytes."""
import math
import struct

import numpy as np

WIDTH, HEIGHT = 23, 17
OFFSET_X, OFFSET_Y = 3, 1
SUPPORT = 3.0
CASES = [(channels, scale) for channels in (1, 2, 3, 4) for scale in (0.5, 0.75, 1.5)]


def source(channels):
    y, x, c = np.mgrid[0:HEIGHT, 0:WIDTH, 0:channels]
    return ((x * 37 + y * 91 + c * 53 + x * y * 7) % 256).astype(np.float64)


def kernel_weights(ratio, fraction):
    """float32 weights of the taps floor(t) - n + 1 .. floor(t) + n for t's fraction."""
    s = 1.0 / ratio if ratio > 1.0 else 1.0
    n = math.ceil(SUPPORT / s)
    phase = int(fraction * 1000 + 0.5)
    x = 1.0 - phase / 1000.0
    d = np.arange(2 * n) - n + x
    w = np.empty(2 * n)
    for k, dk in enumerate(d):
        if abs(dk) < 2.3e-13:
            w[k] = math.pi * math.pi * s * s / SUPPORT
        else:
            w[k] = math.sin(math.pi * s * dk) * math.sin(math.pi * s * dk / SUPPORT) / (dk * dk)
    if d[0] < -SUPPORT / s:
        w[0] = 0.0
    if d[-1] > SUPPORT / s:
        w[-1] = 0.0
    w32 = w.astype(np.float32)
    total = float(np.sum(w32.astype(np.float64)))
    return (w32.astype(np.float64) * (1.0 / total)).astype(np.float32).astype(np.float64), n


def resample_axis(data, axis, out_len, ratio, start):
    length = data.shape[axis]
    rows = []
    for i in range(out_len):
        t = start + i * ratio
        base = math.floor(t)
        w, n = kernel_weights(ratio, t - base)
        idx = np.clip(np.arange(base - n + 1, base + n + 1), 0, length - 1)
        taken = np.take(data, idx, axis=axis)
        shape = [1] * data.ndim
        shape[axis] = len(w)
        rows.append(np.sum(taken * w.reshape(shape), axis=axis))
    return np.stack(rows, axis=axis)


def geometry(size, offset, r):
    step = 1.0 / r
    new_offset = math.floor(offset * r)
    shift = new_offset * step - offset
    covered = size - shift
    new_size = math.ceil(math.trunc(covered * 128.0 * r) / 128.0)
    return new_size, shift + step / 2.0 - 0.5, step


def main():
    out = bytearray()
    for channels, scale in CASES:
        w2, start_x, step = geometry(WIDTH, OFFSET_X, scale)
        h2, start_y, _ = geometry(HEIGHT, OFFSET_Y, scale)
        data = source(channels)
        data = resample_axis(data, 0, h2, step, start_y)
        data = resample_axis(data, 1, w2, step, start_x)
        result = np.clip(np.floor(np.clip(data, 0, 255) + 0.5), 0, 255).astype(np.uint8)
        out += struct.pack('<HH', w2, h2) + result.tobytes()
    with open('resampled.bin', 'wb') as f:
        f.write(out)


if __name__ == '__main__':
    main()
