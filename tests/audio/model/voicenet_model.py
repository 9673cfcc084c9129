"""A slow, literal numpy model of the voice network, the reference the C++
runtime is checked against.

It is written from the description of the network (frame features, pitch
search, layers) and never calls the runtime. Where that description leaves
a point open it takes the readings the runtime's comments record; each is
marked "Reading" below. Float32 steps are done in float32 (every constant
wrapped in F, since numpy 1.24 widens float32 with a Python float to
float64), sums that the runtime runs in index order are run the same way
(a float32 cumulative sum is sequential). The spectrum is numpy's double
FFT rounded to float32, so features agree to rounding, not bit for bit.
"""

import math

import numpy as np

F = np.float32

BLOCK = 480
WINDOW = 960
BINS = 481
BANDS = 22
FEATURES = 42
HISTORY = 1728
RING = 8
BAND_TABLE = [0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 12, 14, 16, 20, 24, 28, 34, 40, 48, 60, 78, 100]
HP_B = (F(-2.0), F(1.0))
HP_A = (F(-1.99599), F(0.996))

TANH, SIGMOID, RELU = 0, 1, 2


def seq_sum(values, start=None):
    """Float32 sum in index order, optionally starting from a value."""
    v = np.asarray(values, dtype=F).ravel()
    if start is not None:
        v = np.concatenate([np.array([start], dtype=F), v])
    if v.size == 0:
        return F(0)
    return np.cumsum(v, dtype=F)[-1]


def seq_dot(a, b):
    return seq_sum(np.asarray(a, F) * np.asarray(b, F))


def _lanes(prods):
    """Reading: correlations sum in 8 interleaved float32 partial sums (lane
    k takes terms k, k + 8, ...), combined pairwise as
    ((s0 + s1) + (s2 + s3)) + ((s4 + s5) + (s6 + s7)), then the terms past
    the last multiple of 8 in order. prods: (rows, n) products."""
    rows, n = prods.shape
    m = n - n % 8
    if m:
        acc = np.cumsum(prods[:, :m].reshape(rows, m // 8, 8), axis=1, dtype=F)[:, -1, :]
    else:
        acc = np.zeros((rows, 8), F)
    total = ((acc[:, 0] + acc[:, 1]) + (acc[:, 2] + acc[:, 3])) + \
        ((acc[:, 4] + acc[:, 5]) + (acc[:, 6] + acc[:, 7]))
    for j in range(m, n):
        total = total + prods[:, j]
    return total


def corr(a, b):
    """A correlation of two float32 vectors, summed as _lanes says."""
    prods = (np.asarray(a, F) * np.asarray(b, F))[None, :]
    return _lanes(prods)[0]


def row_dots(x, rows):
    """corr of x with each row of a matrix."""
    return _lanes(np.asarray(rows, F) * np.asarray(x, F)[None, :])


# --- activations -----------------------------------------------------------

def _tanh_table():
    table = [float("%.6f" % math.tanh(0.04 * i)) for i in range(201)]
    table[70] = 0.992631
    table[170] = 0.999997
    table[190] = 1.0
    return np.array(table, dtype=F)


TANH_TABLE = _tanh_table()


def tanh_approx(x):
    x = F(x)
    if np.isnan(x):
        return F(0)
    if x >= F(8):
        return F(1)
    if x <= F(-8):
        return F(-1)
    sign = F(1)
    if x < F(0):
        x = -x
        sign = F(-1)
    i = int(math.floor(F(0.5) + F(25) * x))
    d = x - F(0.04) * F(i)
    y = TANH_TABLE[i]
    y = y + d * (F(1) - y * y) * (F(1) - y * d)
    return sign * y


def sigmoid_approx(x):
    return F(0.5 + 0.5 * float(tanh_approx(F(0.5) * F(x))))


def activate(code, x):
    if code == TANH:
        return tanh_approx(x)
    if code == SIGMOID:
        return sigmoid_approx(x)
    if code == RELU:
        return F(0) if x < F(0) else F(x)
    return F(x)


# --- layers ----------------------------------------------------------------

SCALE = F(1.0 / 256.0)


def dense(bias, weights, n_in, n_out, act, x):
    w = np.asarray(weights, F).reshape(n_in, n_out)
    out = np.empty(n_out, F)
    for i in range(n_out):
        s = seq_sum(np.asarray(x, F) * w[:, i], start=F(bias[i]))
        out[i] = activate(act, s * SCALE)
    return out


def gru(bias, w_in, w_rec, n_in, n, act, state, x):
    w = np.asarray(w_in, F).reshape(n_in, 3 * n)
    u = np.asarray(w_rec, F).reshape(n, 3 * n)
    x = np.asarray(x, F)
    s = np.asarray(state, F)
    z = np.empty(n, F)
    r = np.empty(n, F)
    for i in range(n):
        total = seq_sum(np.concatenate([x * w[:, i], s * u[:, i]]), start=F(bias[i]))
        z[i] = sigmoid_approx(total * SCALE)
        total = seq_sum(np.concatenate([x * w[:, n + i], s * u[:, n + i]]), start=F(bias[n + i]))
        r[i] = sigmoid_approx(total * SCALE)
    new = np.empty(n, F)
    for i in range(n):
        # The reset gate scales the state before the recurrent weights.
        rec = r * (u[:, 2 * n + i] * s)
        total = seq_sum(np.concatenate([x * w[:, 2 * n + i], rec]), start=F(bias[2 * n + i]))
        c = activate(act, total * SCALE)
        new[i] = (F(1) - z[i]) * c + z[i] * s[i]
    return new


def placeholder_weights():
    """All zero but the output row, in the model-file order."""
    row = [-128, -35, 127, 127, -99, -128, 127, -128, -125, 123, -103, 127, 127, -128,
           127, -128, -128, -128, 93, -114, -128, -128, 127, -128]
    w = np.zeros(4585, np.int8)
    w[4585 - 25] = 127
    w[4585 - 24:] = row
    return w


def split_weights(flat):
    """The model-file order: input bias, input weights, GRU bias, GRU input
    and recurrent weights, output bias, output weights."""
    flat = np.asarray(flat, np.int8)
    sizes = [24, 42 * 24, 72, 24 * 72, 24 * 72, 1, 24]
    parts = []
    at = 0
    for n in sizes:
        parts.append(flat[at:at + n].astype(F))
        at += n
    assert at == flat.size == 4585
    return parts


# --- pitch search ----------------------------------------------------------

def pitch_decimate(p):
    p = np.asarray(p, F)
    d = np.empty(864, F)
    i = np.arange(1, 864)
    d[1:] = F(0.5) * (F(0.5) * (p[2 * i - 1] + p[2 * i + 1]) + p[2 * i])
    d[0] = F(0.5) * (F(0.5) * p[1] + p[0])
    return d


def pitch_whiten(d):
    n = d.size
    ac = [corr(d[k:], d[:n - k]) for k in range(5)]
    ac[0] = ac[0] * F(1.0001)
    for k in range(1, 5):
        lag = F(0.008) * F(k)
        ac[k] = ac[k] - ac[k] * lag * lag
    lpc = [F(0)] * 4
    error = ac[0]
    if ac[0] != F(0):
        for i in range(4):
            rr = F(0)
            for j in range(i):
                rr = rr + lpc[j] * ac[i - j]
            rr = rr + ac[i + 1]
            r = -rr / error
            lpc[i] = r
            for j in range((i + 1) // 2):
                t1, t2 = lpc[j], lpc[i - 1 - j]
                lpc[j] = t1 + r * t2
                lpc[i - 1 - j] = t2 + r * t1
            error = error - r * r * error
            if error < F(0.001) * ac[0]:
                break
    g = F(1)
    for k in range(4):
        g = g * F(0.9)
        lpc[k] = lpc[k] * g
    c1 = F(0.8)
    taps = [lpc[0] + c1, lpc[1] + c1 * lpc[0], lpc[2] + c1 * lpc[1], lpc[3] + c1 * lpc[2],
            c1 * lpc[3]]
    # Reading: a FIR over the unfiltered values, zero history.
    padded = np.concatenate([np.zeros(5, F), d])
    out = d.copy()
    for k in range(5):
        out = out + taps[k] * padded[4 - k:4 - k + n]
    return out


def best_two(xc, y, length, lags):
    # Reading: scores compared by cross-multiplication, bests start at
    # (-1, 0); with no positive correlation the bests are lags 0 and 1.
    best_num = [F(-1), F(-1)]
    best_den = [F(0), F(0)]
    best = [0, 1]
    syy = seq_sum(y[:length] * y[:length], start=F(1))
    for i in range(lags):
        if xc[i] > F(0):
            scaled = xc[i] * F(1e-12)
            num = scaled * scaled
            if num * best_den[1] > best_num[1] * syy:
                if num * best_den[0] > best_num[0] * syy:
                    best_num[1], best_den[1], best[1] = best_num[0], best_den[0], best[0]
                    best_num[0], best_den[0], best[0] = num, syy, i
                else:
                    best_num[1], best_den[1], best[1] = num, syy, i
        syy = syy + (y[i + length] * y[i + length] - y[i] * y[i])
        syy = max(F(1), syy)
    return best


def half_step(a, b, c):
    if (c - a) > F(0.7) * (b - a):
        return 1
    if (a - c) > F(0.7) * (b - c):
        return -1
    return 0


def pitch_search(d):
    x = d[384:]
    y = d
    # Reading: "every second value" keeps the even indices.
    x4 = x[0:480:2]
    y4 = y[0:774:2]
    rows = np.stack([y4[i:i + 240] for i in range(147)])
    xc = row_dots(x4, rows)
    best = best_two(xc, y4, 240, 147)
    fine = np.zeros(294, F)
    for i in range(294):
        if abs(i - 2 * best[0]) > 2 and abs(i - 2 * best[1]) > 2:
            continue
        fine[i] = max(F(-1), corr(x, y[i:i + 480]))
    best = best_two(fine, y, 480, 294)
    b = best[0]
    offset = 0
    if 0 < b < 293:
        offset = half_step(fine[b - 1], fine[b], fine[b + 1])
    return 768 - (2 * b - offset)


def pitch_gain(xy, xx, yy):
    return xy / np.sqrt(F(1) + xx * yy)


def pitch_octave(d, t0_full, prev_period, prev_gain):
    second_check = [0, 0, 3, 2, 3, 2, 5, 2, 3, 2, 3, 2, 5, 2, 3, 2]
    base = 384
    n = 480
    x = d[base:base + n]

    def back(t):
        return d[base - t:base - t + n]

    t0 = t0_full // 2
    if t0 >= 384:
        t0 = 383
    prev = prev_period // 2
    xx = corr(x, x)
    xy = corr(x, back(t0))
    # Reading: the running energy goes on unfloored; stored values are
    # floored at 0.
    lookup = np.empty(385, F)
    lookup[0] = xx
    yy = xx
    for i in range(1, 385):
        yy = yy + d[base - i] * d[base - i] - d[base + n - i] * d[base + n - i]
        lookup[i] = max(F(0), yy)
    yy = lookup[t0]
    best_xy, best_yy = xy, yy
    g0 = pitch_gain(xy, xx, yy)
    g = g0
    t = t0
    for k in range(2, 16):
        t1 = (2 * t0 + k) // (2 * k)
        if t1 < 30:
            break
        if k == 2:
            t1b = t0 if t0 + t1 > 384 else t0 + t1
        else:
            t1b = (2 * second_check[k] * t0 + k) // (2 * k)
        xy1 = corr(x, back(t1))
        xy2 = corr(x, back(t1b))
        cxy = F(0.5) * (xy1 + xy2)
        cyy = F(0.5) * (lookup[t1] + lookup[t1b])
        g1 = pitch_gain(cxy, xx, cyy)
        if abs(t1 - prev) <= 1:
            bonus = prev_gain
        elif abs(t1 - prev) <= 2 and 5 * k * k < t0:
            bonus = F(0.5) * prev_gain
        else:
            bonus = F(0)
        threshold = max(F(0.3), F(0.7) * g0 - bonus)
        if t1 < 90:
            threshold = max(F(0.4), F(0.85) * g0 - bonus)
        if g1 > threshold:
            best_xy, best_yy, t, g = cxy, cyy, t1, g1
    best_xy = max(F(0), best_xy)
    gain = F(1) if best_yy <= best_xy else best_xy / (best_yy + F(1))
    around = [corr(x, back(t + k - 1)) for k in range(3)]
    offset = half_step(*around)
    if gain > g:
        gain = g
    period = max(60, 2 * t + offset)
    return period, F(gain)


def pitch(history, prev_period, prev_gain):
    d = pitch_whiten(pitch_decimate(history))
    return pitch_octave(d, pitch_search(d), prev_period, prev_gain)


# --- the network -----------------------------------------------------------

class VoiceNetModel:
    def __init__(self, rate, weights=None):
        self.rate = int(rate) if rate > 0 else 0
        parts = split_weights(placeholder_weights() if weights is None else weights)
        (self.in_b, self.in_w, self.g_b, self.g_w, self.g_u, self.o_b, self.o_w) = parts
        self.gru_state = np.zeros(24, F)
        self.hp_state = [F(0), F(0)]
        self.prev_block = np.zeros(BLOCK, F)
        self.history = np.zeros(HISTORY, F)
        self.ring = np.zeros((RING, BANDS), F)
        self.ring_pos = 0
        self.prev_gain = F(0)
        self.prev_period = 0
        self._setup()

    def _setup(self):
        rate = self.rate if self.rate >= 1 else 48000
        self.edges = [min((e * 192000) // rate, 479) for e in BAND_TABLE]
        i = np.arange(BLOCK)
        s = np.sin(0.5 * np.pi * (i + 0.5) / BLOCK)
        self.window_half = np.sin(0.5 * np.pi * s * s).astype(F)
        m = np.empty((BANDS, BANDS))
        for a in range(BANDS):
            for j in range(BANDS):
                c = math.cos(math.pi * (a + 0.5) * j / BANDS)
                m[a, j] = c * math.sqrt(0.5) if j == 0 else c
        self.dct_matrix = m.astype(F)

    def highpass(self, x):
        b0, b1 = float(HP_B[0]), float(HP_B[1])
        a0, a1 = float(HP_A[0]), float(HP_A[1])
        m0, m1 = float(self.hp_state[0]), float(self.hp_state[1])
        y = np.empty(x.size, F)
        for i, v in enumerate(x.astype(np.float64)):
            out = v + m0
            m0 = float(F(m1 + (b0 * v - a0 * out)))
            m1 = float(F(b1 * v - a1 * out))
            y[i] = out
        self.hp_state = [F(m0), F(m1)]
        return y

    def window(self, x):
        w = np.concatenate([self.window_half, self.window_half[::-1]])
        return (np.asarray(x, F) * w).astype(F)

    def spectrum(self, x):
        # Reading: the unscaled transform times the float nearest 1/960.
        full = np.fft.rfft(np.asarray(x, np.float64))
        re = full.real.astype(F) * F(1.0 / 960.0)
        im = full.imag.astype(F) * F(1.0 / 960.0)
        return re, im

    def bands(self, values):
        """Triangular bands of per-bin values, accumulated in the order the
        bins are visited (band i's own bins after what band i - 1 gave)."""
        given = [[] for _ in range(BANDS)]
        for i in range(BANDS - 1):
            w = self.edges[i + 1] - self.edges[i]
            if w == 0:
                continue
            j = np.arange(w)
            e = values[self.edges[i] + j]
            f = j.astype(F) / F(w)
            given[i].append((F(1) - f) * e)
            given[i + 1].append(f * e)
        out = np.array([seq_sum(np.concatenate(g)) if g else F(0) for g in given], F)
        out[0] = out[0] * F(2)
        out[BANDS - 1] = out[BANDS - 1] * F(2)
        return out

    def dct(self, v):
        scale = F(math.sqrt(2.0 / BANDS))
        return np.array([seq_dot(v, self.dct_matrix[:, i]) * scale for i in range(BANDS)], F)

    def analyse(self, x):
        re, im = self.spectrum(self.window(x))
        return re, im, self.bands(re * re + im * im)

    def features(self, block):
        x = np.concatenate([self.prev_block, block])
        self.prev_block = block.copy()
        xr, xi, ex = self.analyse(x)
        self.history = np.concatenate([self.history[BLOCK:], block])
        period, gain = pitch(self.history, self.prev_period, self.prev_gain)
        self.prev_period, self.prev_gain = period, gain
        start = 768 - period
        pr, pi, ep = self.analyse(self.history[start:start + WINDOW])
        exp = self.bands(xr * pr + xi * pi)
        exp = exp / np.sqrt(F(0.001) + ex * ep)
        f = np.zeros(FEATURES, F)
        tmp = self.dct(exp)
        f[34:40] = tmp[:6]
        f[34] -= F(1.3)
        f[35] -= F(0.9)
        f[40] = F(0.01) * F(period - 300)
        log_e = np.empty(BANDS, F)
        log_max = F(-2)
        follow = F(-2)
        total = F(0)
        for i in range(BANDS):
            lv = F(np.log10(F(0.01) + ex[i]))
            lv = max(log_max - F(7), max(follow - F(1.5), lv))
            log_max = max(log_max, lv)
            follow = max(follow - F(1.5), lv)
            log_e[i] = lv
            total = total + ex[i]
        if total < F(0.04):
            return np.zeros(FEATURES, F), 1
        f[:22] = self.dct(log_e)
        f[0] -= F(12)
        f[1] -= F(4)
        c0 = self.ring_pos
        c1 = (c0 - 1) % RING
        c2 = (c0 - 2) % RING
        self.ring[c0] = f[:22]
        self.ring_pos = (c0 + 1) % RING
        r = self.ring
        f[0:6] = r[c0, :6] + r[c1, :6] + r[c2, :6]
        f[22:28] = r[c0, :6] - r[c2, :6]
        f[28:34] = r[c0, :6] - F(2) * r[c1, :6] + r[c2, :6]
        variability = F(0)
        for i in range(RING):
            nearest = F(1e15)
            for j in range(RING):
                if i != j:
                    diff = r[i] - r[j]
                    nearest = min(nearest, seq_sum(diff * diff))
            variability = variability + nearest
        f[41] = variability / F(8) - F(2.1)
        return f, 0

    def layers(self, features):
        h = dense(self.in_b, self.in_w, 42, 24, TANH, features)
        self.gru_state = gru(self.g_b, self.g_w, self.g_u, 24, 24, TANH, self.gru_state, h)
        return dense(self.o_b, self.o_w, 24, 1, SIGMOID, self.gru_state)[0]

    def process(self, block):
        """One block of 480 samples: (features, silent, period, probability)."""
        block = np.where(np.isfinite(block), block, 0).astype(F)
        f, silent = self.features(self.highpass(block))
        prob = F(0) if silent else self.layers(f)
        return f, silent, self.prev_period, prob
