/* voicenet_weights.cpp - the built-in weights of the voice network.
 *
 * Provenance: placeholder, written by hand; no generator, no data, no seed.
 * Every weight and bias of the evaluated layers is 0 except the output
 * neuron's row, so every non-silent block scores sigmoid(127/256) and the
 * recurrent state stays 0. A trained set replaces this whole file.
 * The three layers that are never evaluated carry their shapes only.
 */
#include "voicenet.h"

namespace {

const int8_t input_bias[24] = {};
const int8_t input_weights[42 * 24] = {};
const voicenet_dense input_layer = {input_bias, input_weights, 42, 24, VOICENET_TANH};

const int8_t voice_gru_bias[3 * 24] = {};
const int8_t voice_gru_weights_in[24 * 3 * 24] = {};
const int8_t voice_gru_weights_rec[24 * 3 * 24] = {};
const voicenet_gru voice_gru = {voice_gru_bias, voice_gru_weights_in, voice_gru_weights_rec, 24, 24,
                                VOICENET_TANH};

const voicenet_gru second_gru = {nullptr, nullptr, nullptr, 90, 48, VOICENET_RELU};
const voicenet_gru third_gru = {nullptr, nullptr, nullptr, 114, 96, VOICENET_TANH};
const voicenet_dense band_output = {nullptr, nullptr, 96, 22, VOICENET_SIGMOID};

const int8_t voice_output_bias[1] = {127};
const int8_t voice_output_weights[24] = {-128, -35,  127,  127,  -99,  -128, 127, -128,
                                         -125, 123,  -103, 127,  127,  -128, 127, -128,
                                         -128, -128, 93,   -114, -128, -128, 127, -128};
const voicenet_dense voice_output = {voice_output_bias, voice_output_weights, 24, 1,
                                     VOICENET_SIGMOID};

} // namespace

const voicenet_model voicenet_default_model = {
    24, &input_layer, 24, &voice_gru,   48, &second_gru,
    96, &third_gru,   22, &band_output, 1,  &voice_output,
};
