/* voicenet_features.h - the frame analysis of the voice network.
 *
 * One filtered block of 480 samples becomes 42 features: the 960-sample
 * window (previous block + this one) under a power-complementary window,
 * its spectrum in 22 triangular bands whose edges follow the sample rate,
 * the band cepstrum (a 22-point DCT of log energies) and its first and
 * second differences over a ring of the last 8 cepstra, the pitch period
 * and how well the spectrum one period back matches this one, and the
 * spectral variability over the ring.
 *
 * Features, in order: 0-5 the sum of the current cepstrum and the two
 * before; 6-21 the current cepstrum; 22-27 current minus two back; 28-33
 * current - 2 x previous + two back; 34-39 the DCT of the normalised band
 * pitch correlation (34 minus 1.3, 35 minus 0.9); 40 0.01 x (period - 300);
 * 41 variability / 8 - 2.1.
 */
#ifndef VOICENET_FEATURES_H
#define VOICENET_FEATURES_H

#include <complex>

#include "voicenet.h"

/* The 22 band positions at 48000 Hz in units of 4 bins. */
extern const int16_t voicenet_band_table[VOICENET_BANDS];

/* Working arrays of one voicenet_features call: the spectra of the block's
 * window (X) and of the window one pitch period back (P), their band
 * energies and their band cross-correlations. */
typedef struct VoicenetSpectra {
    std::complex<float> X[VOICENET_BINS];
    std::complex<float> P[VOICENET_BINS];
    float Ex[VOICENET_BANDS];
    float Ep[VOICENET_BANDS];
    float Exp[VOICENET_BANDS];
} VoicenetSpectra;

/* The coefficients of the high-pass filter that precedes the analysis. */
extern const float voicenet_highpass_b[2];
extern const float voicenet_highpass_a[2];

/* Transposed biquad over len samples (in and out may be the same array):
 * y = x + m0; m0 = m1 + (b0 x - a0 y); m1 = b1 x - a1 y, computed in double
 * with the states and outputs stored as float. */
void voicenet_highpass(float* out, float state[2], const float* in, const float b[2],
                       const float a[2], int len);

/* Once per instance: the sample rate (below 1: 48000), the band edges, the
 * half window and the DCT table; sets ready. */
void voicenet_setup(VoiceNet* st);

/* Applies the analysis window to 960 samples in place. */
void voicenet_window(VoiceNet* st, float x[VOICENET_WINDOW]);

/* Spectrum of 960 windowed samples: bins 0..480 of
 * X[k] = (1/960) sum x[n] e^(-2 pi i k n / 960). */
void voicenet_spectrum(VoiceNet* st, std::complex<float> out[VOICENET_BINS],
                       const float x[VOICENET_WINDOW]);

/* Triangular band energies |X|^2 of a spectrum (bands 0 and 21 doubled). */
void voicenet_band_energy(const VoiceNet* st, float bands[VOICENET_BANDS],
                          const std::complex<float> X[VOICENET_BINS]);

/* The same bands over Re(X) Re(P) + Im(X) Im(P). */
void voicenet_band_cross(const VoiceNet* st, float bands[VOICENET_BANDS],
                         const std::complex<float> X[VOICENET_BINS],
                         const std::complex<float> P[VOICENET_BINS]);

/* Orthonormal 22-point DCT-II. */
void voicenet_dct(VoiceNet* st, float out[VOICENET_BANDS], const float in[VOICENET_BANDS]);

/* Window (previous block + block; the block then becomes the previous
 * one), spectrum and band energies of one block. */
void voicenet_analyse(VoiceNet* st, std::complex<float> X[VOICENET_BINS], float Ex[VOICENET_BANDS],
                      const float block[VOICENET_BLOCK]);

/* The 42 features of one filtered block. Returns 1 when the block is silent
 * (total band energy below 0.04: every feature 0, the cepstrum ring
 * untouched), else 0. */
int voicenet_features(VoiceNet* st, VoicenetSpectra* work, float features[VOICENET_FEATURES],
                      const float block[VOICENET_BLOCK]);

#endif
