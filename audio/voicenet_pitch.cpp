/* voicenet_pitch.cpp - the pitch search (see voicenet_pitch.h).
 *
 * All arithmetic is float; correlations sum as inner() says, other sums run in
 * index order. Where the description of the
 * search leaves a point open, the comment at that step records the reading
 * taken; the reference model in tests/audio/model/ follows the same ones.
 */
#include "voicenet_pitch.h"

#include <cmath>

namespace {

constexpr int kLen = 480;        /* comparison length after decimation */
constexpr int kMaxLag = 384;     /* longest period after decimation */
constexpr int kSearchMax = 294;  /* lags of the fine search: (768 - 3 x 60) / 2 */
constexpr int kCoarseLags = 147; /* lags of the coarse search: kSearchMax / 2 */
constexpr int kCoarseLen = 240;  /* values compared by the coarse search */

/* Reading (summation order is free): a correlation sums its products in 8
 * interleaved partial sums, lane k taking terms k, k + 8, k + 16, ...,
 * combined as ((s0 + s1) + (s2 + s3)) + ((s4 + s5) + (s6 + s7)); the terms
 * past the last multiple of 8 are then added in order. The lanes let the
 * compiler use vector registers without reordering anything itself. */
float inner(const float* a, const float* b, int n) {
    float s[8] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    int i = 0;
    for (; i + 8 <= n; i += 8)
        for (int k = 0; k < 8; ++k)
            s[k] += a[i + k] * b[i + k];
    float sum = ((s[0] + s[1]) + (s[2] + s[3])) + ((s[4] + s[5]) + (s[6] + s[7]));
    for (; i < n; ++i)
        sum += a[i] * b[i];
    return sum;
}

/* The two lags with the best normalised squared correlation xc[i]^2 / Syy,
 * Syy = 1 + the energy of the len values of y at lag i (updated as the lag
 * advances, never below 1). Only positive correlations count; a later lag
 * must score strictly better to displace an earlier one. Reading: each
 * correlation is scaled by 1e-12 and then squared, in float; scores are
 * compared by cross-multiplication, num * best_den > best_num * Syy, with
 * the bests starting at num -1, den 0 (so the first positive correlation
 * wins); with no positive correlation at all the bests are lags 0 and 1. */
void best_two(const float* xc, const float* y, int len, int lags, int best[2]) {
    float best_num[2] = {-1.0f, -1.0f};
    float best_den[2] = {0.0f, 0.0f};
    best[0] = 0;
    best[1] = 1;
    float syy = 1.0f;
    for (int j = 0; j < len; ++j)
        syy += y[j] * y[j];
    for (int i = 0; i < lags; ++i) {
        if (xc[i] > 0.0f) {
            float scaled = xc[i] * 1e-12f;
            float num = scaled * scaled;
            if (num * best_den[1] > best_num[1] * syy) {
                if (num * best_den[0] > best_num[0] * syy) {
                    best_num[1] = best_num[0];
                    best_den[1] = best_den[0];
                    best[1] = best[0];
                    best_num[0] = num;
                    best_den[0] = syy;
                    best[0] = i;
                } else {
                    best_num[1] = num;
                    best_den[1] = syy;
                    best[1] = i;
                }
            }
        }
        syy += y[i + len] * y[i + len] - y[i] * y[i];
        syy = std::fmax(1.0f, syy);
    }
}

/* The half-step refinement: +1 when the right neighbour is much closer to
 * the peak than the left, -1 the other way round. */
int half_step(float a, float b, float c) {
    if ((c - a) > 0.7f * (b - a)) return 1;
    if ((a - c) > 0.7f * (b - c)) return -1;
    return 0;
}

float pitch_gain(float xy, float xx, float yy) {
    return xy / std::sqrt(1.0f + xx * yy);
}

} // namespace

void voicenet_pitch_decimate(float d[VOICENET_PITCH_DECIMATED], const float* p) {
    for (int i = 1; i < VOICENET_PITCH_DECIMATED; ++i)
        d[i] = 0.5f * (0.5f * (p[2 * i - 1] + p[2 * i + 1]) + p[2 * i]);
    d[0] = 0.5f * (0.5f * p[1] + p[0]);
}

void voicenet_pitch_whiten(float d[VOICENET_PITCH_DECIMATED]) {
    const int n = VOICENET_PITCH_DECIMATED;
    float ac[5];
    for (int k = 0; k <= 4; ++k) {
        /* Reading: ac[k] = sum over i = k..863 of d[i] d[i - k]. */
        ac[k] = inner(d + k, d, n - k);
    }
    ac[0] *= 1.0001f;
    for (int k = 1; k <= 4; ++k) {
        const float lag = 0.008f * static_cast<float>(k);
        ac[k] -= ac[k] * lag * lag;
    }

    /* Levinson-Durbin of order 4. Reading: lpc are the coefficients of
     * the prediction-error filter 1 + sum lpc[k] z^-(k+1); the recursion
     * runs i = 0..3 and stops after the step that brings the error below
     * 0.001 ac[0]. */
    float lpc[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float error = ac[0];
    if (ac[0] != 0.0f) {
        for (int i = 0; i < 4; ++i) {
            float rr = 0.0f;
            for (int j = 0; j < i; ++j)
                rr += lpc[j] * ac[i - j];
            rr += ac[i + 1];
            const float r = -rr / error;
            lpc[i] = r;
            for (int j = 0; j < (i + 1) / 2; ++j) {
                const float t1 = lpc[j];
                const float t2 = lpc[i - 1 - j];
                lpc[j] = t1 + r * t2;
                lpc[i - 1 - j] = t2 + r * t1;
            }
            error = error - r * r * error;
            if (error < 0.001f * ac[0]) break;
        }
    }
    /* Bandwidth expansion: lpc[k] times 0.9^(k+1), the powers built by
     * repeated float multiplication. */
    float g = 1.0f;
    for (int k = 0; k < 4; ++k) {
        g *= 0.9f;
        lpc[k] *= g;
    }
    const float c1 = 0.8f;
    const float tap[5] = {lpc[0] + c1, lpc[1] + c1 * lpc[0], lpc[2] + c1 * lpc[1],
                          lpc[3] + c1 * lpc[2], c1 * lpc[3]};
    /* Reading: the filter reads the unfiltered values (a FIR), so it keeps
     * the last five inputs while writing in place. */
    float mem[5] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    for (int i = 0; i < n; ++i) {
        const float x = d[i];
        float sum = x;
        for (int k = 0; k < 5; ++k)
            sum += tap[k] * mem[k];
        for (int k = 4; k > 0; --k)
            mem[k] = mem[k - 1];
        mem[0] = x;
        d[i] = sum;
    }
}

int voicenet_pitch_search(const float d[VOICENET_PITCH_DECIMATED]) {
    const float* x = d + kMaxLag; /* the last 480 values */
    const float* y = d;           /* 480 + 294 values are read */

    /* Coarse search at a quarter of the input rate. Reading: "every second
     * value" keeps the even indices: x4[j] = x[2j] (240 values) and
     * y4[j] = y[2j] for the (480 + 294) / 2 = 387 values the lags reach. */
    float x4[kCoarseLen];
    float y4[(kLen + kSearchMax) / 2];
    for (int j = 0; j < kCoarseLen; ++j)
        x4[j] = x[2 * j];
    for (int j = 0; j < (kLen + kSearchMax) / 2; ++j)
        y4[j] = y[2 * j];
    float xc[kSearchMax];
    for (int i = 0; i < kCoarseLags; ++i)
        xc[i] = inner(x4, y4 + i, kCoarseLen);
    int best[2];
    best_two(xc, y4, kCoarseLen, kCoarseLags, best);

    /* Fine search at half the input rate, only near twice the two coarse
     * winners; other lags score 0. */
    for (int i = 0; i < kSearchMax; ++i) {
        xc[i] = 0.0f;
        if (std::abs(i - 2 * best[0]) > 2 && std::abs(i - 2 * best[1]) > 2) continue;
        xc[i] = std::fmax(-1.0f, inner(x, y + i, kLen));
    }
    best_two(xc, y, kLen, kSearchMax, best);

    int offset = 0;
    const int b = best[0];
    if (b > 0 && b < kSearchMax - 1) offset = half_step(xc[b - 1], xc[b], xc[b + 1]);
    return VOICENET_PITCH_MAX - (2 * b - offset);
}

float voicenet_pitch_octave(const float d[VOICENET_PITCH_DECIMATED], int t0_full, int prev_period,
                            float prev_gain, int* period) {
    static const int second_check[16] = {0, 0, 3, 2, 3, 2, 5, 2, 3, 2, 3, 2, 5, 2, 3, 2};
    const int min_lag = VOICENET_PITCH_MIN / 2;
    const float* x = d + kMaxLag;

    /* Every period is halved to the decimated rate (integer division). */
    int t0 = t0_full / 2;
    if (t0 >= kMaxLag) t0 = kMaxLag - 1;
    const int prev = prev_period / 2;

    const float xx = inner(x, x, kLen);
    float xy = inner(x, x - t0, kLen);

    /* yy(T): the energy of the 480 values T back, by a running update from
     * xx. Reading: the running sum goes on unfloored; each stored value is
     * floored at 0. */
    float yy_lookup[kMaxLag + 1];
    yy_lookup[0] = xx;
    float yy = xx;
    for (int i = 1; i <= kMaxLag; ++i) {
        yy = yy + x[-i] * x[-i] - x[kLen - i] * x[kLen - i];
        yy_lookup[i] = std::fmax(0.0f, yy);
    }
    yy = yy_lookup[t0];
    float best_xy = xy;
    float best_yy = yy;
    const float g0 = pitch_gain(xy, xx, yy);
    float g = g0;
    int t = t0;

    for (int k = 2; k <= 15; ++k) {
        const int t1 = (2 * t0 + k) / (2 * k);
        if (t1 < min_lag) break;
        int t1b;
        if (k == 2)
            t1b = t0 + t1 > kMaxLag ? t0 : t0 + t1;
        else
            t1b = (2 * second_check[k] * t0 + k) / (2 * k);
        const float xy1 = inner(x, x - t1, kLen);
        const float xy2 = inner(x, x - t1b, kLen);
        const float cand_xy = 0.5f * (xy1 + xy2);
        const float cand_yy = 0.5f * (yy_lookup[t1] + yy_lookup[t1b]);
        const float g1 = pitch_gain(cand_xy, xx, cand_yy);
        float bonus = 0.0f;
        if (std::abs(t1 - prev) <= 1)
            bonus = prev_gain;
        else if (std::abs(t1 - prev) <= 2 && 5 * k * k < t0)
            bonus = 0.5f * prev_gain;
        float threshold = std::fmax(0.3f, 0.7f * g0 - bonus);
        if (t1 < 3 * min_lag) threshold = std::fmax(0.4f, 0.85f * g0 - bonus);
        if (g1 > threshold) {
            best_xy = cand_xy;
            best_yy = cand_yy;
            t = t1;
            g = g1;
        }
    }

    best_xy = std::fmax(0.0f, best_xy);
    float gain = best_yy <= best_xy ? 1.0f : best_xy / (best_yy + 1.0f);
    float around[3];
    for (int k = 0; k < 3; ++k)
        around[k] = inner(x, x - (t + k - 1), kLen);
    const int offset = half_step(around[0], around[1], around[2]);
    if (gain > g) gain = g;
    int full = 2 * t + offset;
    if (full < VOICENET_PITCH_MIN) full = VOICENET_PITCH_MIN;
    *period = full;
    return gain;
}

float voicenet_pitch(const float* history, int prev_period, float prev_gain, int* period) {
    float d[VOICENET_PITCH_DECIMATED];
    voicenet_pitch_decimate(d, history);
    voicenet_pitch_whiten(d);
    const int t0 = voicenet_pitch_search(d);
    return voicenet_pitch_octave(d, t0, prev_period, prev_gain, period);
}
