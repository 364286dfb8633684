#!/usr/bin/python3
"""Reference model of the triode stage, written apart from the C++ module: prints the smoothing
factors, the rest state found by downhill simplex, the same rest state by scipy's root solver, and
the upper (unstable) rest point below which the module holds its cathode state.
Run with the Debian python3 (python3-scipy)."""
import math

from scipy.optimize import brentq, fsolve


def corner_factor(f, fs):
    w = 2 * math.pi * f / fs
    s, c = math.sin(w), math.cos(w)
    lo, hi = 0.0, 1.0
    while True:
        x = (lo + hi) / 2
        v = (((x - 1) * s) ** 2 + (1 - c + x * c) ** 2) * 0.9048374180359596 / (x * x)
        if v < 1:
            hi = x
            if v >= 0.998001:
                return x
        else:
            lo = x
            if v <= 1.0020009999999997:
                return x


def one_pole(f, fs):
    c = math.cos(2 * math.pi * f / fs)
    return c - 1 + math.sqrt((2 - c) ** 2 - 1)


class Triode:
    def __init__(self, fs, P=400.0, Vb=-5.0, f1=1000.0, G1=1.0, f2=21000.0, f3=5.0, G3=10 ** (-12 / 20)):
        self.P, self.Vb, self.G1, self.G3 = P, Vb, G1, G3
        self.k1, self.k2, self.k3 = corner_factor(f1, fs), corner_factor(f2, fs), one_pole(f3, fs)

    def current(self, x, a, b):
        d = max(0.0, (x - a + self.Vb) / self.Vb)
        h = max(0.0, (self.P - a - b) / self.P)
        return d * math.sqrt(d) * h * ((h - 3) * h + 3)

    def step(self, x, a, b, c):
        i = self.current(x, a, b)
        return a + self.k1 * (self.G1 * i - a), b + self.k2 * (i - self.G3 * c - b), c + self.k3 * (b - c)

    def cost(self, p):
        a2, b2, c2 = self.step(0.0, *p)
        v = (b2 - c2) ** 2 + (b2 - p[1]) ** 2 + (a2 - p[0]) ** 2 + (c2 - p[2]) ** 2
        return v + sum(100 * abs(q) for q in p if q < 0)

    def simplex(self, tol=1e-8):
        pts = [[0.0, 0.0, 0.0], [1.0, 0.0, 0.0], [0.0, 1.0, 0.0], [0.0, 0.0, 1.0]]
        val = [self.cost(p) for p in pts]
        for _ in range(5000):
            order = sorted(range(4), key=lambda i: val[i])
            lo, nh, hi = order[0], order[2], order[3]
            if 2 * abs(val[hi] - val[lo]) / (abs(val[hi]) + abs(val[lo]) + 1e-15) < tol:
                break
            centre = [sum(pts[i][j] for i in range(4) if i != hi) / 3 for j in range(3)]

            def along(t):
                return [centre[j] + t * (pts[hi][j] - centre[j]) for j in range(3)]

            r = along(-1.0)
            fr = self.cost(r)
            if fr < val[hi]:
                pts[hi], val[hi] = r, fr
            if fr <= val[lo]:
                e = along(-2.0)
                fe = self.cost(e)
                if fe < val[hi]:
                    pts[hi], val[hi] = e, fe
            elif fr >= val[nh]:
                saved = val[hi]
                k = along(0.5)
                fk = self.cost(k)
                if fk < val[hi]:
                    pts[hi], val[hi] = k, fk
                if fk >= saved:
                    for i in range(4):
                        if i != lo:
                            pts[i] = [(pts[i][j] + pts[lo][j]) / 2 for j in range(3)]
                            val[i] = self.cost(pts[i])
        best = min(range(4), key=lambda i: val[i])
        return pts[best], val[best]

    def root(self, guess):
        def f(v):
            a, b = v
            i = self.current(0.0, a, b)
            return [a - self.G1 * i, b - i / (1 + self.G3)]
        return fsolve(f, guess, xtol=1e-14)

    def upper_rest(self, a0):
        to_b = 1 / (self.G1 * (1 + self.G3))
        f = lambda a: self.G1 * self.current(0.0, a, a * to_b) - a
        grid = [a0 + (self.P - a0) * n / 1024 for n in range(1, 1025)]
        for lo, hi in zip(grid, grid[1:]):
            if f(lo) > 0:
                return None
            if f(hi) > 0:
                return brentq(f, lo, hi, xtol=1e-14)
        return None


if __name__ == "__main__":
    db = lambda g: 10 ** (g / 20)
    hot = dict(P=500.0, f1=1200.0, G1=db(4), f2=20000.0, f3=5.0, G3=db(-6))
    cases = [("defaults", 44100, {}), ("defaults", 48000, {}),
             ("fallbacks", 44100, dict(P=200.0, Vb=7.0, G1=1.0, G3=1.0)),
             ("hot stage -5", 48000, dict(hot, Vb=-5.0)), ("hot stage -4", 48000, dict(hot, Vb=-4.0))]
    for name, fs, kw in cases:
        t = Triode(fs, **kw)
        p, v = t.simplex()
        print(f"{name} @{fs}: k1={t.k1!r} k2={t.k2!r} k3={t.k3!r}")
        if v > 1e-9:
            print(f"   no rest state: the best point {p} leaves cost {v:.3g}")
            continue
        print(f"   simplex rest {p} cost {v:.3g}; root solve {t.root(p[:2])}; upper rest {t.upper_rest(p[0])}")
