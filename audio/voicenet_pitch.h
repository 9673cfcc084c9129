/* voicenet_pitch.h - the pitch search of the voice network.
 *
 * Works on the 1728 latest filtered samples, decimated by 2 to 864 values
 * and whitened by an order-4 prediction filter. A coarse search at a quarter
 * of the rate and a fine one at half the rate find the period that best
 * aligns the last 480 decimated values with earlier ones (up to 768
 * samples back); an octave check then prefers a submultiple of it when that
 * correlates nearly as well, favouring the previous block's period.
 * Periods come out in samples at the input rate, 60..767.
 */
#ifndef VOICENET_PITCH_H
#define VOICENET_PITCH_H

enum {
    VOICENET_PITCH_DECIMATED = 864, /* history values after decimation */
    VOICENET_PITCH_MAX = 768,       /* longest period, samples */
    VOICENET_PITCH_MIN = 60,        /* shortest period, samples */
    VOICENET_PITCH_FRAME = 960      /* comparison length, samples */
};

/* d[i] = 0.5 (0.5 (p[2i-1] + p[2i+1]) + p[2i]) for i = 1..863;
 * d[0] = 0.5 (0.5 p[1] + p[0]). */
void voicenet_pitch_decimate(float d[VOICENET_PITCH_DECIMATED], const float* history);

/* Whitens d in place with an order-4 prediction filter (see the source). */
void voicenet_pitch_whiten(float d[VOICENET_PITCH_DECIMATED]);

/* The coarse and fine search on whitened values; returns the period
 * estimate in samples at the input rate (768 minus the best lag). */
int voicenet_pitch_search(const float d[VOICENET_PITCH_DECIMATED]);

/* The octave check of an estimate t0 (samples); prev_period and prev_gain
 * are the previous block's. Writes the period (samples, 60..767) to
 * *period and returns its gain. */
float voicenet_pitch_octave(const float d[VOICENET_PITCH_DECIMATED], int t0, int prev_period,
                            float prev_gain, int* period);

/* All four steps on a history of 1728 samples. */
float voicenet_pitch(const float* history, int prev_period, float prev_gain, int* period);

#endif
