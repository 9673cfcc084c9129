/* voicenet_features.cpp - the frame analysis: high-pass, window, spectrum,
 * bands, cepstrum and the features built on them (see voicenet_features.h).
 *
 * Per block: two 960-point real transforms (the block's window and the
 * window one pitch period back), one pitch search, four 22-point DCTs.
 * Sums run in float in index order unless a comment says otherwise.
 */
#include "voicenet_features.h"

#include <cassert>
#include <cmath>
#include <cstring>

#include "real_fft.h"
#include "voicenet_pitch.h"

// Band positions at 48000 Hz in units of 4 bins; voicenet_setup multiplies each by 192000 /
// sample_rate, so at 48000 they become bins 0, 4, 8 … 400.
const int16_t voicenet_band_table[VOICENET_BANDS] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  10, 12,
                                                     14, 16, 20, 24, 28, 34, 40, 48, 60, 78, 100};

const float voicenet_highpass_b[2] = {-2.0f, 1.0f};
const float voicenet_highpass_a[2] = {-1.99599f, 0.996f};

void voicenet_highpass(float* out, float state[2], const float* in, const float b[2],
                       const float a[2], int len) {
    for (int i = 0; i < len; ++i) {
        const double x = in[i];
        const double y = x + state[0];
        state[0] = static_cast<float>(state[1] + (b[0] * x - a[0] * y));
        state[1] = static_cast<float>(b[1] * x - a[1] * y);
        // out[i] is written only after in[i] is read, so the same array can be passed as in and
        // out, as voicenet_process_features does.
        out[i] = static_cast<float>(y);
    }
}

void voicenet_setup(VoiceNet* st) {
    // The replaced rate is written back, so the band edges and later reads agree; a rate set after
    // the first window, spectrum or DCT call is never seen.
    if (st->sample_rate < 1) st->sample_rate = 48000;
    for (int i = 0; i < VOICENET_BANDS; ++i) {
        // Integer division truncates; the largest product, 100 x 192000, fits in int32. At 16000
        // Hz entry 10 gives 120 and entry 100 gives 1200, clamped to 479; clamped edges make bands
        // of width 0, which triangular_bands skips.
        int32_t edge = (voicenet_band_table[i] * 192000) / st->sample_rate;
        st->band_edges[i] = static_cast<int16_t>(edge > 479 ? 479 : edge);
    }
    for (int i = 0; i < VOICENET_BLOCK; ++i) {
        // With s^2 and the mirrored s'^2 summing to 1, the two sine arguments sum to pi/2, so
        // w(i)^2 + w(479-i)^2 = 1 and the overlapping halves of consecutive windows are
        // power-complementary.
        double s = std::sin(0.5 * M_PI * (i + 0.5) / VOICENET_BLOCK);
        st->window_half[i] = static_cast<float>(std::sin(0.5 * M_PI * s * s));
    }
    for (int i = 0; i < VOICENET_BANDS; ++i)
        for (int j = 0; j < VOICENET_BANDS; ++j) {
            double c = std::cos(M_PI * (i + 0.5) * j / VOICENET_BANDS);
            // With the sqrt(2/22) in voicenet_dct, the sqrt(0.5) on column 0 makes the transform
            // orthonormal; row i is the input index and column j the output.
            if (j == 0) c *= std::sqrt(0.5);
            st->dct_matrix[i * VOICENET_BANDS + j] = static_cast<float>(c);
        }
    // Setting ready here stops the later voicenet_window, voicenet_spectrum and voicenet_dct calls
    // from redoing the set-up.
    st->ready = 1;
}

void voicenet_window(VoiceNet* st, float x[VOICENET_WINDOW]) {
    if (!st->ready) voicenet_setup(st);
    for (int i = 0; i < VOICENET_BLOCK; ++i) {
        x[i] *= st->window_half[i];
        // The same half is read backwards for the last 480 samples, so the window rises over the
        // previous block and falls over the current one.
        x[VOICENET_WINDOW - 1 - i] *= st->window_half[i];
    }
}

void voicenet_spectrum(VoiceNet* st, std::complex<float> out[VOICENET_BINS],
                       const float x[VOICENET_WINDOW]) {
    if (!st->ready) voicenet_setup(st);
    st->transform->forward(x, out);
    /* The transform is unscaled; the analysis uses the mean, multiplying
     * each part by the float nearest 1/960. */
    const float scale = 1.0f / VOICENET_WINDOW;
    for (int k = 0; k < VOICENET_BINS; ++k)
        out[k] = {out[k].real() * scale, out[k].imag() * scale};
}

namespace {

/* Spreads per-bin values over the triangular bands: bin edge[i] + j of a
 * band of width w gives (1 - j/w) of its value to band i and j/w to band
 * i + 1; the outer bands, which get only one side, are doubled. */
template <typename BinValue>
void triangular_bands(const VoiceNet* st, float bands[VOICENET_BANDS], BinValue value) {
    for (int i = 0; i < VOICENET_BANDS; ++i)
        bands[i] = 0.0f;
    // Bins at or above the last edge are never read; at 48000 Hz, bins 400..480 add nothing.
    for (int i = 0; i < VOICENET_BANDS - 1; ++i) {
        const int width = st->band_edges[i + 1] - st->band_edges[i];
        for (int j = 0; j < width; ++j) {
            const float e = value(st->band_edges[i] + j);
            // Example with width 4 (edges 4 and 8): bin 5 gives 0.75 of its value to band 1 and
            // 0.25 to band 2.
            const float f = static_cast<float>(j) / static_cast<float>(width);
            bands[i] += (1.0f - f) * e;
            bands[i + 1] += f * e;
        }
    }
    bands[0] *= 2.0f;
    bands[VOICENET_BANDS - 1] *= 2.0f;
}

} // namespace

void voicenet_band_energy(const VoiceNet* st, float bands[VOICENET_BANDS],
                          const std::complex<float> X[VOICENET_BINS]) {
    triangular_bands(st, bands,
                     [X](int k) { return X[k].real() * X[k].real() + X[k].imag() * X[k].imag(); });
}

void voicenet_band_cross(const VoiceNet* st, float bands[VOICENET_BANDS],
                         const std::complex<float> X[VOICENET_BINS],
                         const std::complex<float> P[VOICENET_BINS]) {
    triangular_bands(
        st, bands, [X, P](int k) { return X[k].real() * P[k].real() + X[k].imag() * P[k].imag(); });
}

void voicenet_dct(VoiceNet* st, float out[VOICENET_BANDS], const float in[VOICENET_BANDS]) {
    if (!st->ready) voicenet_setup(st);
    /* The float nearest sqrt(2/22) scales each float sum. */
    const float scale = static_cast<float>(std::sqrt(2.0 / VOICENET_BANDS));
    for (int i = 0; i < VOICENET_BANDS; ++i) {
        float sum = 0.0f;
        for (int j = 0; j < VOICENET_BANDS; ++j)
            sum += in[j] * st->dct_matrix[j * VOICENET_BANDS + i];
        out[i] = sum * scale;
    }
}

namespace {

/* Window, spectrum and band energies of 960 samples. */
void analyse_window(VoiceNet* st, std::complex<float> X[VOICENET_BINS], float E[VOICENET_BANDS],
                    float x[VOICENET_WINDOW]) {
    voicenet_window(st, x);
    voicenet_spectrum(st, X, x);
    voicenet_band_energy(st, E, X);
}

} // namespace

void voicenet_analyse(VoiceNet* st, std::complex<float> X[VOICENET_BINS], float Ex[VOICENET_BANDS],
                      const float block[VOICENET_BLOCK]) {
    float x[VOICENET_WINDOW];
    // The window is built from the old prev_block before this block replaces it.
    std::memcpy(x, st->prev_block, sizeof(st->prev_block));
    std::memcpy(x + VOICENET_BLOCK, block, VOICENET_BLOCK * sizeof(float));
    std::memcpy(st->prev_block, block, VOICENET_BLOCK * sizeof(float));
    analyse_window(st, X, Ex, x);
}

int voicenet_features(VoiceNet* st, VoicenetSpectra* work, float features[VOICENET_FEATURES],
                      const float block[VOICENET_BLOCK]) {
    voicenet_analyse(st, work->X, work->Ex, block);

    // The oldest 480 samples drop out and the block is appended, so the history ends with the same
    // 960 samples as the current window.
    std::memmove(st->pitch_history, st->pitch_history + VOICENET_BLOCK,
                 (VOICENET_HISTORY - VOICENET_BLOCK) * sizeof(float));
    std::memcpy(st->pitch_history + VOICENET_HISTORY - VOICENET_BLOCK, block,
                VOICENET_BLOCK * sizeof(float));
    int period = 0;
    const float gain =
        voicenet_pitch(st->pitch_history, st->prev_pitch_period, st->prev_pitch_gain, &period);
    st->prev_pitch_period = period;
    st->prev_pitch_gain = gain;

    /* The periods lie in 60..767, so the delayed window starts at 1..708
     * and ends inside the history. */
    const int start = VOICENET_PITCH_MAX - period;
    assert(start >= 1 && start + VOICENET_WINDOW <= VOICENET_HISTORY);
    float delayed[VOICENET_WINDOW];
    std::memcpy(delayed, st->pitch_history + start, sizeof(delayed));
    analyse_window(st, work->P, work->Ep, delayed);
    voicenet_band_cross(st, work->Exp, work->X, work->P);

    for (int i = 0; i < VOICENET_BANDS; ++i)
        work->Exp[i] = work->Exp[i] / std::sqrt(0.001f + work->Ex[i] * work->Ep[i]);
    float tmp[VOICENET_BANDS];
    voicenet_dct(st, tmp, work->Exp);
    for (int i = 0; i < 6; ++i)
        features[34 + i] = tmp[i];
    features[34] -= 1.3f;
    features[35] -= 0.9f;
    // Example: a period of 300 gives 0, 60 gives -2.4 and 767 gives 4.67.
    features[40] = 0.01f * static_cast<float>(period - 300);

    float log_energy[VOICENET_BANDS];
    float log_max = -2.0f;
    float follow = -2.0f;
    float total = 0.0f;
    for (int i = 0; i < VOICENET_BANDS; ++i) {
        // The 0.01 floors each log energy at -2.
        float l = std::log10(0.01f + work->Ex[i]);
        // Each band is held no more than 7 below the largest so far and 1.5 below the previous
        // band; for bands of 2 then -5 the second becomes 0.5.
        l = std::fmax(log_max - 7.0f, std::fmax(follow - 1.5f, l));
        log_max = std::fmax(log_max, l);
        follow = std::fmax(follow - 1.5f, l);
        log_energy[i] = l;
        total += work->Ex[i];
    }
    // On silence the cepstrum ring is not touched, but prev_block, the pitch history and the pitch
    // state have already advanced.
    if (total < 0.04f) {
        std::memset(features, 0, VOICENET_FEATURES * sizeof(float));
        return 1;
    }

    voicenet_dct(st, features, log_energy);
    features[0] -= 12.0f;
    features[1] -= 4.0f;
    // c1 and c2 are read before ring_pos moves; until the ring has filled they are zero rows.
    float* c0 = st->cepstrum_ring[st->ring_pos];
    const float* c1 = st->cepstrum_ring[(st->ring_pos + VOICENET_RING - 1) % VOICENET_RING];
    const float* c2 = st->cepstrum_ring[(st->ring_pos + VOICENET_RING - 2) % VOICENET_RING];
    // The ring stores the cepstrum after the offsets of 12 and 4, so the sums and differences use
    // offset values; features 6..21 keep the current cepstrum.
    std::memcpy(c0, features, VOICENET_BANDS * sizeof(float));
    st->ring_pos = (st->ring_pos + 1) % VOICENET_RING;
    for (int k = 0; k < 6; ++k) {
        features[k] = c0[k] + c1[k] + c2[k];
        features[22 + k] = c0[k] - c2[k];
        features[28 + k] = c0[k] - 2.0f * c1[k] + c2[k];
    }

    float variability = 0.0f;
    // Each ring row adds its squared distance to its nearest other row; zero rows left from set-up
    // count too.
    for (int i = 0; i < VOICENET_RING; ++i) {
        float nearest = 1e15f;
        for (int j = 0; j < VOICENET_RING; ++j) {
            if (j == i) continue;
            float dist = 0.0f;
            for (int k = 0; k < VOICENET_BANDS; ++k) {
                const float d = st->cepstrum_ring[i][k] - st->cepstrum_ring[j][k];
                dist += d * d;
            }
            nearest = std::fmin(nearest, dist);
        }
        variability += nearest;
    }
    features[41] = variability / 8.0f - 2.1f;
    return 0;
}
