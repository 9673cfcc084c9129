/* The noise detector's analysis: block step, frame spectrum, smoothing and
 * its overflow guard, band ratio, run logic, pattern ring and template
 * match. All arithmetic is float32 unless a line says otherwise; the order
 * of the steps and of every sum is part of the result. */
#include "noise_detector.h"

#include <float.h>
#include <string.h>

void noise_frame_power(NoiseDetector* d, const float* frame) {
    ippsMul_32f(frame, d->window, d->windowed, NOISE_BLOCK);
    ippsFFTFwd_RToPerm_32f(d->windowed, d->packed, d->fft_spec, d->fft_work);
    // Unpacks only the first 256 packed values, as a 256-point spectrum:
    // indexes 129..255 mirror bins 127..1 (see noise_api.h).
    ippsConjPerm_32fc(d->packed, d->spectrum, NOISE_BINS);
    const Ipp32fc scale = {1.0f / 512, 1.0f / 512};
    ippsMulC_32fc_I(scale, d->spectrum, NOISE_BINS);
    ippsPowerSpectr_32fc(d->spectrum, d->power, NOISE_BINS);
}

NoiseBands noise_band_levels(const float* m) {
    NoiseBands b;
    b.a = 0;
    b.b = 0;
    b.c = 0;
    ippsSum_32f(m + 3, 37, &b.a, ippAlgHintFast);
    ippsSum_32f(m + 40, 60, &b.b, ippAlgHintFast);
    ippsSum_32f(m + 180, 76, &b.c, ippAlgHintFast);
    b.side = (b.a + b.c) * 0.5f;
    b.ratio = float(double(b.b) / (double(b.side) + 1e-9));
    return b;
}

int32_t noise_run_update(NoiseDetector* d, float q, float band, float side) {
    const float t = float(double(d->base_threshold) / double(d->threshold_divisor));
    const float hold = d->hold_factor * t;
    bool extend;
    int32_t flags = 0;
    if (q >= t) {
        extend = true;
    } else if (d->run_length > 0 && q >= hold) {
        extend = true;
    } else if (d->run_length <= d->run_target) {
        // A run that never reached its target ends silently; one that has
        // just reached it ends here without the saved-level test.
        if (d->run_length == d->run_target) flags |= NOISE_BAND_END;
        d->run_length = 0;
        extend = false;
    } else {
        // An established sound goes on while the band keeps the level it
        // had when the sound began.
        extend = band / d->saved_level >= t * d->hold_factor * 0.5f;
        if (!extend) {
            flags |= NOISE_BAND_END;
            d->run_length = 0;
        }
    }
    if (extend) {
        d->run_length += 1;
        if (d->run_length == d->run_target) {
            d->saved_level = side;
            flags |= NOISE_BAND_START;
        }
    }
    return flags;
}

float noise_match_distance(const float* window, const NoiseTemplates& templates) {
    float m = 0;
    ippsMax_32f(window, NOISE_WINDOW, &m);
    // A silent or broken window has no shape to compare.
    if (!(m > 0 && m <= FLT_MAX)) return 1e7f;
    float v[NOISE_WINDOW];
    if (ippsDivC_32f(window, m, v, NOISE_WINDOW) != ippStsNoErr) return 1e7f;
    float d = 1e7f;
    for (const float* t : templates.t) {
        float e = d;
        ippsNormDiff_L1_32f(v, t, NOISE_WINDOW, &e);
        if (e < d) d = e;
    }
    return d;
}

int32_t noise_analyse_frame(NoiseDetector* d, const float* frame) {
    noise_frame_power(d, frame);
    ippsMulC_32f_I(d->decay, d->smoothed, NOISE_BINS);
    ippsAddProductC_32f(d->power, d->new_weight, d->smoothed, NOISE_BINS);

    // Overflow guard: an infinite smoothed spectrum, or one poisoned by a
    // NaN sample, starts afresh instead of silencing the detector for good.
    float m = 0;
    ippsMax_32f(d->smoothed, NOISE_BINS, &m);
    if (!(m <= FLT_MAX)) {
        memset(d->smoothed, 0, NOISE_BINS * sizeof(float));
        return 0;
    }

    const NoiseBands bands = noise_band_levels(d->smoothed);
    int32_t flags = noise_run_update(d, bands.ratio, bands.b, bands.side);

    // Each row is written twice, so ring[p .. p + 959] is always the last
    // 40 rows in time order.
    float* row = d->ring + d->ring_pos;
    memcpy(row, d->power + 2, 23 * sizeof(float));
    row[23] = 0;
    memcpy(row + NOISE_WINDOW, row, NOISE_ROW * sizeof(float));
    d->ring_pos += NOISE_ROW;
    if (d->ring_pos == NOISE_WINDOW) d->ring_pos = 0;

    const float distance = noise_match_distance(d->ring + d->ring_pos, noise_templates());
    d->template_counter += 1;
    if (distance < d->distance_limit && d->template_counter > 15) {
        flags |= NOISE_PATTERN;
        d->template_counter = 0;
    }
    return flags;
}

int32_t noise_block_step(NoiseDetector* d, const float* block) {
    memcpy(d->history, d->history + NOISE_BLOCK, NOISE_BLOCK * sizeof(float));
    memcpy(d->history + NOISE_BLOCK, block, NOISE_BLOCK * sizeof(float));
    int32_t flags = 0;
    for (int offset = NOISE_HOP; offset <= NOISE_BLOCK; offset += NOISE_HOP)
        flags |= noise_analyse_frame(d, d->history + offset);
    return flags;
}
