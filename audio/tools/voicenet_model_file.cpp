/* voicenet_model_file.cpp - reads the raw int8 model file. */
#include "voicenet_model_file.h"

#include <fstream>
#include <iterator>

bool voicenet_model_file_load(const std::string& path, VoicenetModelFile* out, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot open " + path;
        return false;
    }
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The size must match exactly: 24 + 1008 + 72 + 1728 + 1728 + 1 + 24 = 4585.
    if (bytes.size() != VOICENET_MODEL_FILE_VALUES) {
        *error = path + " holds " + std::to_string(bytes.size()) + " bytes, not " +
                 std::to_string(VOICENET_MODEL_FILE_VALUES);
        return false;
    }
    // The layer records below point into values, so values must not be resized or replaced
    // afterwards.
    out->values.assign(bytes.begin(), bytes.end());
    const int8_t* p = out->values.data();
    // take hands out consecutive slices in file order, advancing p by n. The size check above
    // keeps every slice inside values.
    auto take = [&p](int n) {
        const int8_t* start = p;
        p += n;
        return start;
    };
    const int8_t* in_bias = take(24);
    const int8_t* in_weights = take(42 * 24);
    out->input_layer = {in_bias, in_weights, 42, 24, VOICENET_TANH};
    const int8_t* gru_bias = take(72);
    const int8_t* gru_in = take(24 * 72);
    const int8_t* gru_rec = take(24 * 72);
    out->voice_gru = {gru_bias, gru_in, gru_rec, 24, 24, VOICENET_TANH};
    const int8_t* out_bias = take(1);
    const int8_t* out_weights = take(24);
    out->voice_output = {out_bias, out_weights, 24, 1, VOICENET_SIGMOID};
    // Only the input layer, voice GRU and output records are filled in. The zero counts with null
    // pointers leave the other slots empty.
    out->model = {24, &out->input_layer, 24, &out->voice_gru, 0, nullptr,
                  0,  nullptr,           0,  nullptr,         1, &out->voice_output};
    return true;
}
