#!/usr/bin/env python3
"""Cross-checks the filter designs with scipy: runs the export test of zem_tests (argument 1),
then compares the exported coefficients with the cookbook formulas and their responses (freqz)
with the expected figures, and the half-band kernels' output with an lfilter cascade.
Exit 77 (skipped) without scipy."""
import math
import os
import subprocess
import sys
import tempfile

try:
    import numpy as np
    from scipy import signal
except ImportError:
    print("scipy is not installed: skipped")
    sys.exit(77)

failures = []


def check(label, value, expected, tolerance):
    if not abs(value - expected) <= tolerance:
        failures.append(f"{label}: {value!r}, expected {expected!r} ± {tolerance}")


def check_at_most(label, value, limit):
    if not value <= limit:
        failures.append(f"{label}: {value!r}, expected at most {limit!r}")


def db_at(b, a, freq, fs):
    _, h = signal.freqz(b, a, worN=[freq], fs=fs)
    return 20.0 * math.log10(abs(h[0]))


def cookbook(kind, f, gain_db, bw, fs, type2):
    """The RBJ cookbook biquad, normalised (b, a)."""
    A = 10.0 ** (gain_db / 40.0)
    w0 = 2 * math.pi * f / fs
    c, s = math.cos(w0), math.sin(w0)
    x = math.log(2) / 2 * bw * (1.0 if type2 else w0 / s)
    alpha = math.sinh(x) * s
    beta = 2 * alpha * math.sqrt(A)
    if kind == "lp":
        b = [(1 - c) / 2, 1 - c, (1 - c) / 2]
        a = [1 + alpha, -2 * c, 1 - alpha]
    elif kind == "ls":
        b = [A * ((A + 1) - (A - 1) * c + beta), 2 * A * ((A - 1) - (A + 1) * c), A * ((A + 1) - (A - 1) * c - beta)]
        a = [(A + 1) + (A - 1) * c + beta, -2 * ((A - 1) + (A + 1) * c), (A + 1) + (A - 1) * c - beta]
    else:
        b = [A * ((A + 1) + (A - 1) * c + beta), -2 * A * ((A - 1) + (A + 1) * c), A * ((A + 1) + (A - 1) * c - beta)]
        a = [(A + 1) - (A - 1) * c + beta, 2 * ((A - 1) - (A + 1) * c), (A + 1) - (A - 1) * c - beta]
    return np.array(b) / a[0], np.array(a) / a[0]


def check_response_grids(rows):
    """The response grids of CFilterResponse::evaluateStage against freqz at ω_k = ω0·r^k: recursive
    stages within 1e-9 dB, FIRs within 1e-6 dB above -120 dB."""
    for row in rows:
        label = row[1]
        w0, ratio, n, stage_count = float(row[2]), float(row[3]), int(row[4]), int(row[5])
        at = 6
        b_total, a_total = np.array([1.0]), np.array([1.0])
        is_fir = True
        w = w0 * ratio ** np.arange(n)
        # The product of the stages' own responses: folding the stages into one polynomial first
        # loses the deep stop band of a steep high-pass to cancellation.
        h = np.ones(n, dtype=complex)
        for _ in range(stage_count):
            m, k = int(row[at]), int(row[at + 1])
            b = np.array([float(x) for x in row[at + 2:at + 2 + m]])
            a = np.array([1.0] + [float(x) for x in row[at + 2 + m:at + 2 + m + k]])
            at += 2 + m + k
            is_fir = is_fir and k == 0
            b_total, a_total = np.convolve(b_total, b), np.convolve(a_total, a)
            h = h * signal.freqz(b, a, worN=w)[1]
        levels = np.array([float(x) for x in row[at:at + n]])
        expected = 20 * np.log10(np.maximum(np.abs(h), 1e-100))
        if is_fir:
            shown = expected > -120
            difference = float(np.max(np.abs(levels[shown] - expected[shown]))) if shown.any() else 0.0
            check_at_most(f"response {label} against freqz", difference, 1e-6)
        else:
            difference = float(np.max(np.abs(levels - expected)))
            check_at_most(f"response {label} against freqz", difference, 1e-9)
        print(f"response {label}: {n} points, largest difference to freqz {difference:.3g} dB")
        if label == "peak_48k":
            for freq, level in [(500, 2.8251), (1000, 6.0), (2000, 2.8096), (10000, 0.0943)]:
                check(f"peak at {freq} Hz", db_at(b_total, a_total, freq, 48000), level, 5e-5)


def main():
    binary = sys.argv[1]
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "designs.txt")
        response_path = os.path.join(folder, "responses.txt")
        env = dict(os.environ, ZEM_FILTER_EXPORT=path, ZEM_RESPONSE_EXPORT=response_path)
        subprocess.run([binary, "--gtest_filter=CAudioFilterGen.ExportForTheResponseCheck:"
                        "CFilterResponse.ExportForTheResponseCheck"], env=env, check=True, stdout=subprocess.DEVNULL)
        with open(path) as f:
            rows = [line.split() for line in f if line.strip()]
        with open(response_path) as f:
            response_rows = [line.split() for line in f if line.strip()]

    biquads, onepoles, halfbands, runs = {}, {}, {}, {}
    for row in rows:
        if row[0] == "biquad":
            v = [float(x) for x in row[3:]]
            biquads[row[1]] = (float(row[2]), np.array(v[:3]), np.array([1.0] + v[3:]))
        elif row[0] == "onepole":
            v = [float(x) for x in row[3:]]
            onepoles[row[1]] = (float(row[2]), np.array(v[:2]), np.array([1.0, v[2]]))
        elif row[0] == "halfband":
            k = int(row[2])
            v = [float(x) for x in row[3:]]
            halfbands[row[1]] = (v[:k], v[k:])
        elif row[0] == "run":
            n = int(row[2])
            v = np.array([float(x) for x in row[3:]])
            runs[row[1]] = (v[:n], v[n:])

    # Our RBJ coefficients are the cookbook's.
    for label, kind, f, gain, bw, type2 in [("lp2_rbj2", "lp", 1000, 0, 2, True), ("lp2_rbj", "lp", 1000, 0, 2, False),
                                            ("lp2_rbj_quarter", "lp", 12000, 0, 1, False),
                                            ("ls_rbj2", "ls", 1000, 6, 1, True), ("hs_rbj2", "hs", 1000, 6, 1, True)]:
        fs, b, a = biquads[label]
        rb, ra = cookbook(kind, f, gain, bw, fs, type2)
        for i in range(3):
            check(f"{label} b{i}", b[i], rb[i], 1e-9)
        for i in (1, 2):
            check(f"{label} a{i}", a[i], ra[i], 1e-9)
    fs, b, a = biquads["lp2_rbj_quarter"]
    check("quarter b0", b[0], 0.31812929, 5e-9)
    check("quarter a2", a[2], 0.27251714, 5e-9)

    fs, b, a = biquads["lp2_rbj2"]
    check("lp2_rbj2 at 1 kHz", db_at(b, a, 1000, fs), -3.5218, 5e-5)
    check("lp2_rbj2 at 100 Hz", db_at(b, a, 100, fs), -0.0112, 5e-5)
    check("lp2_rbj2 at 10 kHz", db_at(b, a, 10000, fs), -42.746, 5e-4)
    fs, b, a = biquads["lp2_rbj"]
    check("lp2_rbj at 1 kHz", db_at(b, a, 1000, fs), -3.5505, 5e-5)
    for label, dc, nyquist in [("ls_rbj2", 6.0, 0.0), ("hs_rbj2", 0.0, 6.0)]:
        fs, b, a = biquads[label]
        check(f"{label} DC", db_at(b, a, 0, fs), dc, 5e-4)
        check(f"{label} Nyquist", db_at(b, a, fs / 2, fs), nyquist, 5e-4)
        check(f"{label} 1 kHz", db_at(b, a, 1000, fs), 3.0, 5e-4)

    for label, f, gain in [("peak_1000_6_2", 1000, 6), ("peak_1000_-12_1", 1000, -12), ("peak_24.9_3.6_5", 24.9, 3.6),
                           ("peak_19000_2.9_1.79", 19000, 2.9)]:
        fs, b, a = biquads[label]
        check(f"{label} DC", db_at(b, a, 0, fs), 0.0, 5e-5)
        check(f"{label} centre", db_at(b, a, f, fs), gain, 1e-6)
    fs, b, a = biquads["peak_19000_2.9_1.79"]
    check("peak 19 kHz Nyquist", db_at(b, a, fs / 2, fs), 2.5685, 5e-5)
    fs, b, a = biquads["peak_1000_0_2"]
    _, h = signal.freqz(b, a, worN=4096, fs=fs)
    check("peak 0 dB deviation", float(np.max(np.abs(20 * np.log10(np.abs(h))))), 0.0, 0.009)
    fs, b, a = biquads["bp_1000_1"]
    check("bandpass DC numerator", float(np.sum(b)), 0.0, 1e-15)
    check("bandpass centre", db_at(b, a, 1000, fs), 0.0, 5e-4)
    check("bandpass edge", db_at(b, a, 1000 / math.sqrt(2), fs), -3.012, 5e-4)

    for label, magnitude in [("lp1", 0.7071068), ("hp1", 0.6623705), ("hp1g", 0.7079458)]:
        fs, b, a = onepoles[label]
        _, h = signal.freqz(b, a, worN=[1000], fs=fs)
        check(f"{label} at 1 kHz", abs(h[0]), magnitude, 5e-8)

    # The half-band kernels against an lfilter cascade of (a + z^-2) / (1 + a z^-2) sections.
    for name, stop_from, stop_db in [("hbf159t12", 0.2917, -159), ("hbf151t8", 0.3125, -151)]:
        list_a, list_b = halfbands[name]
        x, y = runs[name]
        branch_a, branch_b = x.copy(), x.copy()
        for c in list_a:
            branch_a = signal.lfilter([c, 0, 1], [1, 0, c], branch_a)
        for c in list_b:
            branch_b = signal.lfilter([c, 0, 1], [1, 0, c], branch_b)
        expected = 0.5 * (branch_a + np.concatenate(([0.0], branch_b[:-1])))
        difference = float(np.max(np.abs(y - expected)))
        print(f"{name}: largest difference to the lfilter cascade {difference:.3g}")
        check_at_most(f"{name} against lfilter", difference, 1e-15)
        w = np.linspace(0, math.pi, 20001)
        z2 = np.exp(-2j * w)
        ha = np.ones_like(w, dtype=complex)
        hb = np.ones_like(w, dtype=complex)
        for c in list_a:
            ha *= (c + z2) / (1 + c * z2)
        for c in list_b:
            hb *= (c + z2) / (1 + c * z2)
        h = 0.5 * (ha + np.exp(-1j * w) * hb)
        f = w / (2 * math.pi)
        magnitude = 20 * np.log10(np.maximum(np.abs(h), 1e-300))
        check(f"{name} at fs/4", float(np.abs(h[10000])), math.sqrt(0.5), 1e-6)
        check_at_most(f"{name} stop band", float(np.max(magnitude[f >= stop_from])), stop_db)
        check_at_most(f"{name} ripple", float(np.max(np.abs(magnitude[f <= 0.5 - stop_from]))), 1e-6)

    check_response_grids(response_rows)

    for failure in failures:
        print("FAIL", failure)
    print(f"{len(rows)} designs checked, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
