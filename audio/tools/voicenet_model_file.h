/* voicenet_model_file.h - a voice network model read from a file of raw
 * int8 values, for the tools and the training scripts.
 *
 * The file holds exactly the 4585 values of the evaluated layers in the
 * built-in shapes, in this order: input layer biases (24) and weights
 * (42 x 24), voice GRU biases (3 x 24), input weights (24 x 72) and
 * recurrent weights (24 x 72), output bias (1) and weights (24); each block
 * in the layout of voicenet.h. The activations are the built-in ones; the
 * unevaluated slots are empty.
 */
#ifndef VOICENET_MODEL_FILE_H
#define VOICENET_MODEL_FILE_H

#include <string>
#include <vector>

#include "voicenet.h"

enum { VOICENET_MODEL_FILE_VALUES = 4585 };

/* Owns the weights and the records that point into them (so it is never
 * copied). */
struct VoicenetModelFile {
    VoicenetModelFile() = default;
    VoicenetModelFile(const VoicenetModelFile&) = delete;
    VoicenetModelFile& operator=(const VoicenetModelFile&) = delete;

    std::vector<int8_t> values;
    voicenet_dense input_layer;
    voicenet_gru voice_gru;
    voicenet_dense voice_output;
    voicenet_model model;
};

/* Reads path into out; false (with a message in *error) when the file
 * cannot be read or does not hold exactly 4585 bytes. */
bool voicenet_model_file_load(const std::string& path, VoicenetModelFile* out, std::string* error);

#endif
