/* voicenet_layers.cpp - table tanh, sigmoid, rectifier, dense and GRU
 * layers of the voice network.
 *
 * The tanh approximation reads the nearest table entry y at 0.04 steps and
 * corrects it with the first terms of the addition formula:
 * tanh(a) ~ y + d (1 - y^2) (1 - y d), d the distance to the entry.
 */
#include "voicenet_layers.h"

#include <cassert>
#include <cmath>

const float voicenet_tanh_table[VOICENET_TANH_TABLE_SIZE] = {
    0.000000f, 0.039979f, 0.079830f, 0.119427f, 0.158649f, 0.197375f, 0.235496f, 0.272905f,
    0.309507f, 0.345214f, 0.379949f, 0.413644f, 0.446244f, 0.477700f, 0.507977f, 0.537050f,
    0.564900f, 0.591519f, 0.616909f, 0.641077f, 0.664037f, 0.685809f, 0.706419f, 0.725897f,
    0.744277f, 0.761594f, 0.777888f, 0.793199f, 0.807569f, 0.821040f, 0.833655f, 0.845456f,
    0.856485f, 0.866784f, 0.876393f, 0.885352f, 0.893698f, 0.901468f, 0.908698f, 0.915420f,
    0.921669f, 0.927473f, 0.932862f, 0.937863f, 0.942503f, 0.946806f, 0.950795f, 0.954492f,
    0.957917f, 0.961090f, 0.964028f, 0.966747f, 0.969265f, 0.971594f, 0.973749f, 0.975743f,
    0.977587f, 0.979293f, 0.980869f, 0.982327f, 0.983675f, 0.984921f, 0.986072f, 0.987136f,
    0.988119f, 0.989027f, 0.989867f, 0.990642f, 0.991359f, 0.992020f, 0.992631f, 0.993196f,
    0.993718f, 0.994199f, 0.994644f, 0.995055f, 0.995434f, 0.995784f, 0.996108f, 0.996407f,
    0.996682f, 0.996937f, 0.997172f, 0.997389f, 0.997590f, 0.997775f, 0.997946f, 0.998104f,
    0.998249f, 0.998384f, 0.998508f, 0.998623f, 0.998728f, 0.998826f, 0.998916f, 0.999000f,
    0.999076f, 0.999147f, 0.999213f, 0.999273f, 0.999329f, 0.999381f, 0.999428f, 0.999472f,
    0.999513f, 0.999550f, 0.999585f, 0.999617f, 0.999646f, 0.999673f, 0.999699f, 0.999722f,
    0.999743f, 0.999763f, 0.999781f, 0.999798f, 0.999813f, 0.999828f, 0.999841f, 0.999853f,
    0.999865f, 0.999875f, 0.999885f, 0.999893f, 0.999902f, 0.999909f, 0.999916f, 0.999923f,
    0.999929f, 0.999934f, 0.999939f, 0.999944f, 0.999948f, 0.999952f, 0.999956f, 0.999959f,
    0.999962f, 0.999965f, 0.999968f, 0.999970f, 0.999973f, 0.999975f, 0.999977f, 0.999978f,
    0.999980f, 0.999982f, 0.999983f, 0.999984f, 0.999986f, 0.999987f, 0.999988f, 0.999989f,
    0.999990f, 0.999990f, 0.999991f, 0.999992f, 0.999992f, 0.999993f, 0.999994f, 0.999994f,
    0.999994f, 0.999995f, 0.999995f, 0.999996f, 0.999996f, 0.999996f, 0.999997f, 0.999997f,
    0.999997f, 0.999997f, 0.999997f, 0.999998f, 0.999998f, 0.999998f, 0.999998f, 0.999998f,
    0.999998f, 0.999999f, 0.999999f, 0.999999f, 0.999999f, 0.999999f, 0.999999f, 0.999999f,
    0.999999f, 0.999999f, 0.999999f, 0.999999f, 0.999999f, 0.999999f, 1.000000f, 1.000000f,
    1.000000f, 1.000000f, 1.000000f, 1.000000f, 1.000000f, 1.000000f, 1.000000f, 1.000000f,
    1.000000f,
};

float voicenet_tanh(float x) {
    if (std::isnan(x)) return 0.0f;
    if (x >= 8.0f) return 1.0f;
    if (x <= -8.0f) return -1.0f;
    float sign = 1.0f;
    if (x < 0.0f) {
        x = -x;
        sign = -1.0f;
    }
    int i = static_cast<int>(std::floor(0.5f + 25.0f * x));
    float d = x - 0.04f * static_cast<float>(i);
    float y = voicenet_tanh_table[i];
    y = y + d * (1.0f - y * y) * (1.0f - y * d);
    return sign * y;
}

float voicenet_sigmoid(float x) {
    return static_cast<float>(0.5 + 0.5 * static_cast<double>(voicenet_tanh(0.5f * x)));
}

float voicenet_relu(float x) {
    return x < 0.0f ? 0.0f : x;
}

float voicenet_activate(int32_t code, float x) {
    switch (code) {
    case VOICENET_TANH:
        return voicenet_tanh(x);
    case VOICENET_SIGMOID:
        return voicenet_sigmoid(x);
    case VOICENET_RELU:
        return voicenet_relu(x);
    default:
        /* Only codes 0..2 exist; an unknown code passes values through. */
        assert(!"unknown activation code");
        return x;
    }
}

namespace {

constexpr float kScale = 1.0f / 256.0f;

} // namespace

/* Both layers keep one running sum per neuron and add the terms input by
 * input: each neuron's sum still runs bias, inputs, recurrent terms in
 * ascending order, while each step reads a contiguous row of weights for
 * all neurons at once. */
void voicenet_dense_run(const voicenet_dense* layer, float* out, const float* in) {
    const int n = layer->neurons;
    float sum[VOICENET_MAX_NEURONS];
    for (int i = 0; i < n; ++i)
        sum[i] = static_cast<float>(layer->bias[i]);
    for (int j = 0; j < layer->inputs; ++j) {
        const int8_t* row = layer->weights_in + j * n;
        for (int i = 0; i < n; ++i)
            sum[i] += in[j] * static_cast<float>(row[i]);
    }
    for (int i = 0; i < n; ++i)
        out[i] = voicenet_activate(layer->activation, sum[i] * kScale);
}

void voicenet_gru_run(const voicenet_gru* layer, float* state, const float* in) {
    const int n = layer->neurons;
    const int stride = 3 * n;
    /* Sums of the update gate, the reset gate and the candidate, in that
     * order, as the weights are laid out. */
    float sum[3 * VOICENET_MAX_NEURONS];
    for (int i = 0; i < stride; ++i)
        sum[i] = static_cast<float>(layer->bias[i]);
    for (int j = 0; j < layer->inputs; ++j) {
        const int8_t* row = layer->weights_in + j * stride;
        for (int i = 0; i < stride; ++i)
            sum[i] += in[j] * static_cast<float>(row[i]);
    }
    for (int j = 0; j < n; ++j) {
        const int8_t* row = layer->weights_rec + j * stride;
        for (int i = 0; i < 2 * n; ++i)
            sum[i] += state[j] * static_cast<float>(row[i]);
    }
    float z[VOICENET_MAX_NEURONS];
    float r[VOICENET_MAX_NEURONS];
    for (int i = 0; i < n; ++i) {
        z[i] = voicenet_sigmoid(sum[i] * kScale);
        r[i] = voicenet_sigmoid(sum[n + i] * kScale);
    }
    /* The reset gate scales the previous state before the recurrent
     * weights meet it. */
    float* cand = sum + 2 * n;
    for (int j = 0; j < n; ++j) {
        const int8_t* row = layer->weights_rec + j * stride + 2 * n;
        for (int i = 0; i < n; ++i)
            cand[i] += r[j] * (static_cast<float>(row[i]) * state[j]);
    }
    for (int i = 0; i < n; ++i) {
        const float c = voicenet_activate(layer->activation, cand[i] * kScale);
        cand[i] = (1.0f - z[i]) * c + z[i] * state[i];
    }
    for (int i = 0; i < n; ++i)
        state[i] = cand[i];
}
