/* The noise detector's record and its analysis steps, for the detector's
 * own files, its tests and the pattern generator.
 *
 * Each block of 512 samples moves into a two-block history; four frames of
 * 512 samples, 128 apart, end at the newest sample. A frame is Hann
 * windowed, transformed (512-point real FFT, unscaled), unpacked into 256
 * complex values whose upper half mirrors bins 1..127, and turned into a
 * power spectrum S = |Z * (1 + i) / 512|^2. The smoothed spectrum
 * M = 0.39999998 M + 0.6 S gives the band ratio q = B / ((A + C) / 2), which
 * drives the run logic; S[2..24] goes into a ring of the last 40 rows,
 * whose normalised copy is compared with the templates.
 *
 * Per block: four FFTs and four matches of six 960-value distances. */
#ifndef ORMIX_NOISE_DETECTOR_H
#define ORMIX_NOISE_DETECTOR_H

#include <stdint.h>

#include <atomic>

#include "ipps.h"
#include "noise_api.h"

constexpr int NOISE_BLOCK = 512;                     /* samples per block and per frame */
constexpr int NOISE_HOP = 128;                       /* samples between frames */
constexpr int NOISE_BINS = 256;                      /* entries of the unpacked spectrum */
constexpr int NOISE_ROW = 24;                        /* values per ring row: S[2..24] and a 0 */
constexpr int NOISE_ROWS = 40;                       /* rows in the match window */
constexpr int NOISE_WINDOW = NOISE_ROW * NOISE_ROWS; /* 960 */

struct NoiseDetector {
    noise_cb callback;         /* may be null */
    int32_t staging_fill;      /* samples in staging, 0..511 between calls */
    float* staging;            /* 512: samples gathered by noise_cubeb_process */
    float threshold_divisor;   /* 1.0: the threshold in use is base / divisor */
    float* history;            /* 1024: the last two blocks, oldest first */
    float base_threshold;      /* 5.0: ratio threshold T */
    float hold_factor;         /* 0.4: a run goes on while q >= hold * T */
    float new_weight;          /* 0.6: weight of this frame's power in M */
    float decay;               /* 0.39999998: weight of the previous M */
    int32_t run_target;        /* 20: qualifying frames that make a band sound */
    float* smoothed;           /* 256: M */
    int32_t run_length;        /* R: consecutive qualifying frames */
    float saved_level;         /* L when the run reached its target */
    float* power;              /* 256: S of the current frame */
    float* ring;               /* 1920: 40 rows of 24, each row stored twice */
    int32_t ring_pos;          /* next row to write: a multiple of 24 in 0..936 */
    float distance_limit;      /* 8.5: a template distance below this matches */
    uint32_t template_counter; /* analysed frames since creation or the last match */
    Ipp8u* fft_work;           /* work buffer of the forward FFT */
    Ipp8u* fft_spec_mem;       /* memory holding the FFT set-up */
    IppsFFTSpec_R_32f* fft_spec;
    float* windowed;   /* 512 */
    float* window;     /* 512: Hann, 0.5 - 0.5 cos(2 pi n / 511) */
    Ipp32f* packed;    /* 512: the FFT's packed output */
    Ipp32fc* spectrum; /* 256: Z */

    std::atomic<bool> feeding{false}; /* set while a feeding call runs (feed_turn.h) */
    /* Feeding thread only. noise_free called while the callback runs (from
     * the callback) only sets free_pending; once the callback has returned
     * the feeding call releases the detector (noise_process) or retires it
     * (noise_cubeb_process) and touches it no more. */
    bool in_callback = false;
    bool free_pending = false;
    /* Retired: the buffers are gone, but the stream may call again with
     * this record, so it stays for the life of the process, linked into
     * the list of such records, with `feeding` set for good (every call is
     * refused) and `retired` set (the refusal returns 0). */
    std::atomic<bool> retired{false};
    NoiseDetector* next_retired = nullptr;
};

/* Six templates of 40 rows of 24 values, built once from the stored
 * pattern and read-only afterwards. */
struct NoiseTemplates {
    float t[6][NOISE_WINDOW];
};

/* The stored pattern: 40 rows of 26 values (the power of bins 0..25 of 40
 * frames, 128 samples apart, oldest first); its peak, 358.876, at row 16,
 * column 10. */
constexpr int NOISE_PATTERN_COLS = 26;
constexpr int NOISE_PATTERN_VALUES = NOISE_PATTERN_COLS * NOISE_ROWS; /* 1040 */
constexpr float NOISE_PATTERN_PEAK = 358.876f;
extern const float noise_stored_pattern[NOISE_PATTERN_VALUES];

/* Template t (shift s = t - 2) at row r, position j: the stored value at
 * k + s, k = 26 r + 2 + j, divided by the peak; 0 where c = k mod 24 gives
 * c + s outside 0..24. */
void noise_build_templates(const float* stored, NoiseTemplates* out);

/* The process-wide table, built from noise_stored_pattern on first use (and
 * at library load); never destroyed, so no stream thread can outlive it. */
const NoiseTemplates& noise_templates();

/* Frame analysis step by step. */

/* Window, FFT, unpack and power: fills detector->power from 512 samples. */
void noise_frame_power(NoiseDetector* detector, const float* frame);

struct NoiseBands {
    float a;     /* M[3..39] */
    float b;     /* M[40..99]: the band */
    float c;     /* M[180..255]: bins 76..1 */
    float side;  /* (a + c) / 2 */
    float ratio; /* b / (side + 1e-9), in double, rounded */
};
NoiseBands noise_band_levels(const float* smoothed);

/* One step of the run logic with this frame's ratio, band and side level;
 * returns NOISE_BAND_START, NOISE_BAND_END or 0. */
int32_t noise_run_update(NoiseDetector* detector, float ratio, float band, float side);

/* The smallest L1 distance between the 960 values at window (each divided
 * by their maximum) and the templates; 1e7 when the maximum is 0 or not
 * finite (nothing is compared). */
float noise_match_distance(const float* window, const NoiseTemplates& templates);

/* Analyses one frame of 512 samples; returns its flags. */
int32_t noise_analyse_frame(NoiseDetector* detector, const float* frame);

/* Moves 512 new samples into the history and analyses its four frames;
 * returns the OR of their flags (the callback is not called). */
int32_t noise_block_step(NoiseDetector* detector, const float* block);

#endif
