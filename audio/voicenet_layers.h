/* voicenet_layers.h - activations and layers of the voice network.
 *
 * Weights stay 8-bit and are widened as they are used; every sum runs in
 * float in a fixed order (bias, then input terms by ascending input, then
 * recurrent terms) and is scaled by 1/256 at the end.
 */
#ifndef VOICENET_LAYERS_H
#define VOICENET_LAYERS_H

#include "voicenet.h"

enum { VOICENET_TANH_TABLE_SIZE = 201 };

/* tanh(0.04 i) rounded to six decimals, i = 0..200, with entries 70, 170
 * and 190 set to 0.992631, 0.999997 and 1.0. */
extern const float voicenet_tanh_table[VOICENET_TANH_TABLE_SIZE];

/* Table tanh: 0 for NaN, 1 at 8 and above, -1 at -8 and below, odd. */
float voicenet_tanh(float x);

/* 0.5 + 0.5 voicenet_tanh(0.5 x), the last step in double. */
float voicenet_sigmoid(float x);

/* max(x, 0). */
float voicenet_relu(float x);

/* The activation of a code; a code outside 0..2 returns x unchanged. */
float voicenet_activate(int32_t code, float x);

/* out[i] = activation((bias[i] + sum_j in[j] w(j, i)) / 256), for the
 * layer's neurons; in holds layer->inputs values. */
void voicenet_dense_run(const voicenet_dense* layer, float* out, const float* in);

/* One step of a GRU: state (layer->neurons values) becomes
 * (1 - z) c + z state, with the reset gate applied to the state before the
 * recurrent weights of the candidate. in holds layer->inputs values. */
void voicenet_gru_run(const voicenet_gru* layer, float* state, const float* in);

#endif
