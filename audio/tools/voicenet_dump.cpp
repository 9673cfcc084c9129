/* voicenet_dump - runs the voice network over a recording and writes what
 * it computed per block, for training and for checking the network.
 *
 *   voicenet_dump [--model FILE] RATE INPUT OUTDIR
 *   voicenet_dump --vad ... (see voicenet_dump_vad.cpp)
 *
 * INPUT holds raw float32 samples (host order) on the 16-bit scale; every
 * whole block of 480 samples is one step (a shorter tail is ignored). RATE
 * (Hz) sets the band edges; FILE is an int8 model (voicenet_model_file.h),
 * the built-in weights otherwise. OUTDIR receives features.npy (blocks x 42
 * float32), silent.npy, period.npy (int32: the pitch period in samples)
 * and probability.npy (float32), each computed by the network's own
 * per-block step.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "npy_write.h"
#include "raw_samples.h"
#include "voicenet.h"
#include "voicenet_dump_vad.h"
#include "voicenet_model_file.h"

namespace {

struct Options {
    std::string model;
    float rate = 0.0f;
    std::string input;
    std::string outdir;
};

/* What the network computed per block, as columns. */
struct Columns {
    std::vector<float> features;
    std::vector<int32_t> silent;
    std::vector<int32_t> period;
    std::vector<float> probability;
};

int usage() {
    std::fprintf(stderr, "usage: voicenet_dump [--model FILE] RATE INPUT OUTDIR\n");
    return 2;
}

bool parse(int argc, char** argv, Options* opt) {
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--model") == 0 && i + 1 < argc)
            opt->model = argv[++i];
        else if (argv[i][0] == '-' && argv[i][1] == '-')
            return false;
        else
            positional.push_back(argv[i]);
    }
    if (positional.size() != 3) return false;
    char* end = nullptr;
    opt->rate = std::strtof(positional[0].c_str(), &end);
    if (end == positional[0].c_str() || *end != '\0') return false;
    opt->input = positional[1];
    opt->outdir = positional[2];
    return true;
}

bool write_columns(const std::string& dir, const Columns& c) {
    const size_t blocks = c.silent.size();
    return npy_write_f32(dir + "/features.npy", c.features, blocks, VOICENET_FEATURES) &&
           npy_write_i32(dir + "/silent.npy", c.silent) &&
           npy_write_i32(dir + "/period.npy", c.period) &&
           npy_write_f32(dir + "/probability.npy", c.probability, blocks, 0);
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--vad") == 0)
        return voicenet_dump_vad(argc - 1, argv + 1);
    Options opt;
    if (!parse(argc, argv, &opt)) return usage();

    VoicenetModelFile model_file;
    const voicenet_model* model = nullptr;
    if (!opt.model.empty()) {
        std::string error;
        if (!voicenet_model_file_load(opt.model, &model_file, &error)) {
            std::fprintf(stderr, "voicenet_dump: %s\n", error.c_str());
            return 1;
        }
        model = &model_file.model;
    }
    std::vector<float> samples;
    if (!read_raw_samples(opt.input, &samples)) {
        std::fprintf(stderr, "voicenet_dump: cannot read %s\n", opt.input.c_str());
        return 1;
    }
    std::unique_ptr<VoiceNet, void (*)(VoiceNet*)> net(voicenet_create(model), voicenet_destroy);
    if (!net) {
        std::fprintf(stderr, "voicenet_dump: cannot create the network\n");
        return 1;
    }
    voicenet_set_param(net.get(), 2, opt.rate);

    Columns out;
    for (size_t at = 0; at + VOICENET_BLOCK <= samples.size(); at += VOICENET_BLOCK) {
        float features[VOICENET_FEATURES];
        int silent = 0;
        const float p = voicenet_process_features(net.get(), &samples[at], features, &silent);
        out.features.insert(out.features.end(), features, features + VOICENET_FEATURES);
        out.silent.push_back(silent);
        out.period.push_back(net->prev_pitch_period);
        out.probability.push_back(p);
    }

    if (!write_columns(opt.outdir, out)) {
        std::fprintf(stderr, "voicenet_dump: cannot write to %s\n", opt.outdir.c_str());
        return 1;
    }
    return 0;
}
