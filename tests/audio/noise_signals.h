/* Test signals for the noise detector, made in the test: tones at a DFT bin
 * of the detector's 512-point transform, pink noise and a speech-like buzz.
 * All at 48 kHz, deterministic. */
#ifndef ORMIX_TEST_NOISE_SIGNALS_H
#define ORMIX_TEST_NOISE_SIGNALS_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

/* amplitude * sin(2 pi bin n / 512 + phase), n = first .. first + count - 1. */
std::vector<float> noise_tone(double bin, double amplitude, size_t count, size_t first = 0,
                              double phase = 0.3);

/* Pink (1/f) noise of about the given RMS level. */
std::vector<float> noise_pink(size_t count, double rms, uint32_t seed);

/* A voiced buzz: a glottal pulse train gliding between 100 and 160 Hz
 * through three formant resonators, in syllables of about 200 ms. */
std::vector<float> noise_buzz(size_t count, double peak);

#endif
