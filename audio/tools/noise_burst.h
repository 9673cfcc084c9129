/* The short noise burst the stored noise pattern is made from: a tone near
 * DFT bin 10.4 (of 512 points at 48 kHz, about 975 Hz) under a Gaussian
 * envelope of about 30 ms, over a white noise floor. Used by the pattern
 * generator and by the tests that check the detector finds the burst. */
#ifndef ORMIX_NOISE_BURST_H
#define ORMIX_NOISE_BURST_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

struct NoiseBurstParams {
    double bin = 10.4;         /* tone frequency in bins of 48000 / 512 Hz */
    double sigma = 240;        /* envelope standard deviation, samples (+-3 sigma = 30 ms) */
    double amplitude = 6.0e-5; /* peak amplitude of the tone (about -84 dBFS) */
    double floor = 1.0e-6;     /* standard deviation of the noise floor (-120 dBFS) */
    uint32_t seed = 20261214;  /* of the noise floor */
};

/* length samples with the envelope's peak at sample centre. The same
 * parameters give the same samples on every machine (the noise comes from
 * a fixed generator and a Box-Muller step in double). */
std::vector<float> noise_pattern_burst(size_t length, double centre,
                                       const NoiseBurstParams& params = NoiseBurstParams());

#endif
