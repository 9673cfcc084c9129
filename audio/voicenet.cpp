/* voicenet.cpp - life cycle of a voice network instance and the per-block
 * step: high-pass, features, and the layers unless the block is silent.
 *
 * Everything an instance needs (the record, the recurrent state, the
 * 960-point transform set-up) is allocated by voicenet_create, so the audio
 * thread that feeds it never allocates.
 */
#include "voicenet.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "real_fft.h"
#include "voicenet_features.h"
#include "voicenet_layers.h"

namespace {

/* The evaluated layers must chain and fit the working arrays. */
bool model_usable(const voicenet_model* m) {
    const voicenet_dense* in = m->input_layer;
    const voicenet_gru* gru = m->voice_gru;
    const voicenet_dense* out = m->voice_output;
    if (in == nullptr || gru == nullptr || out == nullptr) return false;
    if (in->bias == nullptr || in->weights_in == nullptr || gru->bias == nullptr ||
        gru->weights_in == nullptr || gru->weights_rec == nullptr || out->bias == nullptr ||
        out->weights_in == nullptr)
        return false;
    return in->inputs == VOICENET_FEATURES && in->neurons >= 1 &&
           in->neurons <= VOICENET_MAX_NEURONS && gru->inputs == in->neurons &&
           gru->neurons == m->voice_gru_size && gru->neurons >= 1 &&
           gru->neurons <= VOICENET_MAX_NEURONS && out->inputs == gru->neurons && out->neurons == 1;
}

} // namespace

int32_t voicenet_state_size(void) {
    return static_cast<int32_t>(sizeof(VoiceNet));
}

int32_t voicenet_init(VoiceNet* st, const voicenet_model* model) {
    std::memset(st, 0, sizeof(*st));
    st->model = model != nullptr ? model : &voicenet_default_model;
    if (!model_usable(st->model)) {
        std::memset(st, 0, sizeof(*st));
        return -1;
    }
    st->voice_gru_state = static_cast<float*>(
        std::calloc(static_cast<size_t>(st->model->voice_gru_size), sizeof(float)));
    st->transform = RealFft::create(VOICENET_WINDOW);
    if (st->voice_gru_state == nullptr || st->transform == nullptr) {
        std::free(st->voice_gru_state);
        RealFft::destroy(st->transform);
        std::memset(st, 0, sizeof(*st));
        return -1;
    }
    return 0;
}

VoiceNet* voicenet_create(const voicenet_model* model) {
    auto* st = static_cast<VoiceNet*>(std::malloc(static_cast<size_t>(voicenet_state_size())));
    if (st == nullptr) return nullptr;
    if (voicenet_init(st, model) != 0) {
        std::free(st);
        return nullptr;
    }
    return st;
}

void voicenet_set_param(VoiceNet* st, int32_t id, float value) {
    if (id != 2) return;
    if (value > 0.0f)
        st->sample_rate =
            value >= static_cast<float>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(value);
    else
        st->sample_rate = 0;
}

void voicenet_reset(VoiceNet* st) {
    std::memset(st->voice_gru_state, 0,
                static_cast<size_t>(st->model->voice_gru_size) * sizeof(float));
}

float voicenet_process_features(VoiceNet* st, const float* in, float features[VOICENET_FEATURES],
                                int* silent) {
    /* One value that is not finite would stay in the filter state and the
     * pitch history for good; it counts as silence instead. */
    float block[VOICENET_BLOCK];
    for (int i = 0; i < VOICENET_BLOCK; ++i)
        block[i] = std::isfinite(in[i]) ? in[i] : 0.0f;
    voicenet_highpass(block, st->highpass_state, block, voicenet_highpass_b, voicenet_highpass_a,
                      VOICENET_BLOCK);
    VoicenetSpectra work;
    *silent = voicenet_features(st, &work, features, block);
    if (*silent) return 0.0f;
    float prob = 0.0f;
    voicenet_run_layers(st, &prob, features);
    return prob;
}

float voicenet_process_frame(VoiceNet* st, float*, const float* in) {
    float features[VOICENET_FEATURES];
    int silent = 0;
    return voicenet_process_features(st, in, features, &silent);
}

void voicenet_destroy(VoiceNet* st) {
    if (st == nullptr) return;
    RealFft::destroy(st->transform);
    std::free(st->voice_gru_state);
    std::free(st);
}

void voicenet_run_layers(VoiceNet* st, float* prob, const float features[VOICENET_FEATURES]) {
    const voicenet_model* m = st->model;
    float hidden[VOICENET_MAX_NEURONS];
    voicenet_dense_run(m->input_layer, hidden, features);
    voicenet_gru_run(m->voice_gru, st->voice_gru_state, hidden);
    voicenet_dense_run(m->voice_output, prob, st->voice_gru_state);
}
