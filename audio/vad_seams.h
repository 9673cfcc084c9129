/* The detector's real frame decisions: the WebRTC frame detector as its
 * voicing, the voice network as its scorer, and a WebRTC-only scorer that
 * stands in for the network where its cost or its choices are compared
 * (the benchmark and the training tools). */
#ifndef ORMIX_VAD_SEAMS_H
#define ORMIX_VAD_SEAMS_H

#include <memory>

#include "vad.h"

// The WebRTC frame detector at `sample_rate` Hz in `mode`, as the voicing:
// 0 with *out set; -1 mode refused; -2 rate refused; -3 no memory. The mode
// is checked before the rate.
int32_t vad_fvad_voicing(int32_t sample_rate, int32_t mode, std::unique_ptr<VadVoicing>* out);

// The built-in voice network for `rate` Hz, as the scorer; null when it
// cannot be made.
std::unique_ptr<VadScorer> vad_network_scorer(float rate);

// Probability 1 when a WebRTC frame detector of its own (mode `mode`)
// calls the whole frame voice, else 0. It decides every frame it is given
// to score, in stream order; `reset` does nothing (the detector adapts on
// its own). Null when it cannot be made or the rate or mode is refused.
std::unique_ptr<VadScorer> vad_webrtc_scorer(int32_t sample_rate, int32_t mode);

#endif
