/* voicenet.h - the voice network: how likely one block of 480 samples is
 * to hold voice.
 *
 * Each block is high-pass filtered, turned into 42 features (cepstrum of 22
 * bands, its change over the last blocks, pitch and voicing; see
 * voicenet_features.h) and, unless it is silent, run through three layers
 * with 8-bit weights: a dense layer of 24 tanh neurons, a gated recurrent
 * unit of 24 neurons that carries state from block to block, and one
 * sigmoid output neuron. Work per block is fixed; nothing allocates after
 * voicenet_create.
 *
 * An instance is fed by one thread at a time; different instances are
 * independent (the models they read are never written).
 */
#ifndef VOICENET_H
#define VOICENET_H

#include <cstdint>

class RealFft;

enum {
    VOICENET_BLOCK = 480,    /* samples per block, whatever the rate */
    VOICENET_WINDOW = 960,   /* analysis window: previous block + this one */
    VOICENET_BINS = 481,     /* spectrum bins 0 .. 480 of the window */
    VOICENET_BANDS = 22,     /* spectral bands */
    VOICENET_FEATURES = 42,  /* features per block */
    VOICENET_HISTORY = 1728, /* samples the pitch search looks back over */
    VOICENET_RING = 8,       /* cepstra kept for the differences and variability */
    VOICENET_MAX_NEURONS = 128
};

/* Activation codes of a layer. A code outside 0..2 leaves values as they are. */
enum { VOICENET_TANH = 0, VOICENET_SIGMOID = 1, VOICENET_RELU = 2 };

/* A dense layer. Every weight and bias w stands for w / 256; the weight
 * from input j to neuron i is weights_in[j * neurons + i]. */
typedef struct voicenet_dense {
    const int8_t* bias;       /* neurons values */
    const int8_t* weights_in; /* inputs x neurons values */
    int32_t inputs;
    int32_t neurons;
    int32_t activation; /* VOICENET_TANH, _SIGMOID or _RELU */
} voicenet_dense;

/* A gated recurrent unit of N neurons; parts g = 0 (update gate), 1 (reset
 * gate), 2 (candidate): bias[g * N + i], weights_in[j * 3N + g * N + i],
 * weights_rec[j * 3N + g * N + i]. The gates always use the sigmoid;
 * activation is the candidate's. */
typedef struct voicenet_gru {
    const int8_t* bias;        /* 3N values */
    const int8_t* weights_in;  /* inputs x 3N values */
    const int8_t* weights_rec; /* N x 3N values */
    int32_t inputs;
    int32_t neurons;
    int32_t activation;
} voicenet_gru;

/* Six layer slots, each its number of neurons and the layer. Only
 * input_layer, voice_gru and voice_output are evaluated; the others may
 * carry null layers. */
typedef struct voicenet_model {
    int32_t input_layer_size; /* dense, 42 -> 24, tanh */
    const voicenet_dense* input_layer;
    int32_t voice_gru_size; /* GRU, 24 -> 24, tanh; sizes voice_gru_state */
    const voicenet_gru* voice_gru;
    int32_t second_gru_size; /* GRU, 90 -> 48, rectifier (not evaluated) */
    const voicenet_gru* second_gru;
    int32_t third_gru_size; /* GRU, 114 -> 96, tanh (not evaluated) */
    const voicenet_gru* third_gru;
    int32_t band_output_size; /* dense, 96 -> 22, sigmoid (not evaluated) */
    const voicenet_dense* band_output;
    int32_t voice_output_size; /* dense, 24 -> 1, sigmoid */
    const voicenet_dense* voice_output;
} voicenet_model;

/* The built-in weights (audio/voicenet_weights.cpp). */
extern const voicenet_model voicenet_default_model;

/* One instance: the feature analysis state, then the network's. Zeroed by
 * voicenet_init. */
typedef struct VoiceNet {
    int32_t ready;                                      /* 0 until voicenet_setup has run */
    RealFft* transform;                                 /* 960-point set-up, owned */
    float window_half[VOICENET_BLOCK];                  /* rising half of the analysis window */
    float dct_matrix[VOICENET_BANDS * VOICENET_BANDS];  /* DCT-II table (voicenet_setup) */
    int32_t sample_rate;                                /* Hz; below 1 means 48000 at set-up */
    float prev_block[VOICENET_BLOCK];                   /* previous filtered block */
    float cepstrum_ring[VOICENET_RING][VOICENET_BANDS]; /* cepstra of the last non-silent blocks */
    int32_t ring_pos;                      /* 0..7, the row the next cepstrum goes to */
    float pitch_history[VOICENET_HISTORY]; /* latest filtered samples, oldest first */
    int16_t band_edges[VOICENET_BANDS];    /* bin indices, 0..479 */
    float prev_pitch_gain;                 /* pitch gain of the previous block */
    int32_t prev_pitch_period;             /* samples, 60..767 once a block ran */
    float highpass_state[2];               /* the high-pass filter's two states */
    const voicenet_model* model;           /* not owned */
    float* voice_gru_state;                /* voice_gru_size floats, owned */
} VoiceNet;

/* Size in bytes of a VoiceNet record. */
int32_t voicenet_state_size(void);

/* Sets up st, whose voicenet_state_size() bytes hold no set-up yet: zeroes
 * it, selects model (the built-in one when null), allocates the zeroed
 * recurrent state and the 960-point transform set-up. Returns 0; -1 when an
 * allocation fails or the evaluated layers do not chain (input_layer takes
 * 42 inputs, each next layer takes the previous one's neurons, voice_gru
 * has voice_gru_size neurons, voice_output has 1, none above
 * VOICENET_MAX_NEURONS); then nothing is held and st is zero. */
int32_t voicenet_init(VoiceNet* st, const voicenet_model* model);

/* A new instance on the heap, for model (null: the built-in model, which
 * must outlive it). Null when memory runs out or the model is unusable (see
 * voicenet_init). Release with voicenet_destroy. */
VoiceNet* voicenet_create(const voicenet_model* model);

/* Identifier 2: the sample rate (Hz) the band edges are computed for, the
 * value truncated towards zero when above 0 (saturating at INT32_MAX), else
 * 0 (read as 48000). Read only at the first block, so it must come before
 * it. Identifier 1 is accepted and never read; others do nothing. */
void voicenet_set_param(VoiceNet* st, int32_t id, float value);

/* Clears the recurrent state; the feature state is kept. */
void voicenet_reset(VoiceNet* st);

/* Reads exactly 480 floats from in (16-bit sample scale; a value that is
 * not finite counts as 0) and returns the voice probability, 0.0 .. 1.0;
 * exactly 0.0 for a silent block, whose recurrent state stays as it was.
 * out is not used. */
float voicenet_process_frame(VoiceNet* st, float* out, const float* in);

/* voicenet_process_frame that also hands out the block's 42 features and
 * whether it was silent (1) or not (0). */
float voicenet_process_features(VoiceNet* st, const float* in, float features[VOICENET_FEATURES],
                                int* silent);

/* Releases the set-up, the recurrent state and the record (from
 * voicenet_create). voicenet_destroy(nullptr) does nothing. */
void voicenet_destroy(VoiceNet* st);

/* The three evaluated layers on a feature vector: updates voice_gru_state
 * and writes the probability to *prob. */
void voicenet_run_layers(VoiceNet* st, float* prob, const float features[VOICENET_FEATURES]);

#endif
