/* voicenet_dump --vad - runs the real voice detector (30 ms framing, the
 * WebRTC frame detector, the state machine) over a recording, with a
 * recording scorer around the network, and writes every network call in the
 * order the detector made it, the resets, and the state after each frame.
 *
 *   voicenet_dump --vad [--model FILE] [--webrtc] [--mode M] [--threshold T]
 *                 [--preroll S] [--silence S] [--min-voice S] [--cooldown S]
 *                 RATE INPUT OUTDIR
 *
 * INPUT holds raw float32 samples (host order) on the stream's scale, -1 to
 * 1, as an input stream delivers them; RATE is 8000, 16000, 32000 or 48000.
 * The detector's settings default to mode 2, threshold 0.5, preroll 0.3 s,
 * silence 0.5 s, min-voice 0.1 s and cooldown 0.3 s. --webrtc scores with
 * the WebRTC-only scorer instead of the network (probability 1 for a frame
 * the WebRTC detector calls voice, else 0; no features).
 *
 * OUTDIR receives, per network call: frame.npy (int32, the frame's number
 * in the stream), probability.npy (float32), features.npy (calls x 42
 * float32) and silent.npy (int32) - the last two only for the network;
 * per reset: reset_call.npy (int32, the calls made before it) and
 * reset_frame.npy (int32, the frame that caused it); per frame: state.npy
 * (int32, 1 listening, 2 checking, 3 speaking, 4 cooldown); per delivered
 * frame: delivered.npy (int32 pairs, flat: the utterance's number and the
 * frame's number in the stream), in delivery order.
 *
 * Delivered frames are found again in the input by their samples, searching
 * forward from the previous one (frames are delivered in stream order);
 * among identical frames (digital silence) the earliest is taken.
 */
#include "voicenet_dump_vad.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "npy_write.h"
#include "raw_samples.h"
#include "vad.h"
#include "vad_seams.h"
#include "voicenet.h"
#include "voicenet_model_file.h"

namespace {

struct Record {
    std::vector<int32_t> frame;
    std::vector<float> probability;
    std::vector<float> features;
    std::vector<int32_t> silent;
    std::vector<int32_t> resetCall;
    std::vector<int32_t> resetFrame;
    std::vector<int32_t> state;
    uint64_t currentFrame = 0; // the frame being fed
};

// The network (or any scorer) with every call written down.
class RecordingScorer final : public VadScorer {
  public:
    RecordingScorer(Record* record, VoiceNet* net, std::unique_ptr<VadScorer> other)
        : rec(record), net(net), other(std::move(other)) {}
    ~RecordingScorer() override { voicenet_destroy(net); }
    RecordingScorer(const RecordingScorer&) = delete;
    RecordingScorer& operator=(const RecordingScorer&) = delete;

    float score(const VadFrame& frame, const float* input) override {
        float p;
        if (net) {
            float features[VOICENET_FEATURES];
            int silent = 0;
            p = voicenet_process_features(net, input, features, &silent);
            rec->features.insert(rec->features.end(), features, features + VOICENET_FEATURES);
            rec->silent.push_back(silent);
        } else {
            p = other->score(frame, input);
        }
        rec->frame.push_back(static_cast<int32_t>(frame.index));
        rec->probability.push_back(p);
        return p;
    }
    void reset() override {
        if (net)
            voicenet_reset(net);
        else
            other->reset();
        rec->resetCall.push_back(static_cast<int32_t>(rec->frame.size()));
        rec->resetFrame.push_back(static_cast<int32_t>(rec->currentFrame));
    }

  private:
    Record* rec;
    VoiceNet* net;                    // owned; null with the WebRTC-only scorer
    std::unique_ptr<VadScorer> other; // the WebRTC-only scorer
};

// The utterances the delivery thread hands over, joined in delivery order.
// One detector per process, so the callback finds it here.
struct Deliveries {
    std::mutex mutex;
    std::condition_variable cond;
    std::vector<float> samples;
    std::vector<int64_t> counts;
};
Deliveries deliveries;

void onUtterance(Vad*, const float* samples, int64_t count) {
    std::lock_guard<std::mutex> lock(deliveries.mutex);
    deliveries.samples.insert(deliveries.samples.end(), samples, samples + count);
    deliveries.counts.push_back(count);
    deliveries.cond.notify_all();
}

// Waits until `ended` utterances have been delivered; false after a minute.
bool awaitDeliveries(uint64_t ended) {
    std::unique_lock<std::mutex> lock(deliveries.mutex);
    return deliveries.cond.wait_for(lock, std::chrono::minutes(1),
                                    [&] { return deliveries.counts.size() >= ended; });
}

// Each delivered frame's number in the stream: {utterance, frame} pairs.
bool locateDeliveries(const std::vector<float>& input, size_t frame, std::vector<int32_t>* out) {
    size_t next = 0, at = 0;
    for (size_t u = 0; u < deliveries.counts.size(); ++u) {
        for (int64_t k = 0; k < deliveries.counts[u] / static_cast<int64_t>(frame);
             ++k, at += frame) {
            while (next + frame <= input.size() &&
                   std::memcmp(&input[next], &deliveries.samples[at], frame * sizeof(float)) != 0)
                next += frame;
            if (next + frame > input.size()) return false;
            out->push_back(static_cast<int32_t>(u));
            out->push_back(static_cast<int32_t>(next / frame));
            next += frame;
        }
    }
    return true;
}

struct Options {
    std::string model;
    bool webrtc = false;
    om_vad_config cfg{};
    std::string input, outdir;
};

int usage() {
    std::fprintf(stderr, "usage: voicenet_dump --vad [--model FILE] [--webrtc] [--mode M] "
                         "[--threshold T] [--preroll S] [--silence S] [--min-voice S] "
                         "[--cooldown S] RATE INPUT OUTDIR\n");
    return 2;
}

bool number(const char* text, double* out) {
    char* end = nullptr;
    *out = std::strtod(text, &end);
    return end != text && *end == '\0';
}

bool parse(int argc, char** argv, Options* opt) {
    opt->cfg.mode = 2;
    opt->cfg.threshold = 0.5;
    opt->cfg.preroll = 0.3;
    opt->cfg.silence = 0.5;
    opt->cfg.min_voice = 0.1;
    opt->cfg.cooldown = 0.3;
    const struct {
        const char* name;
        double* value;
    } durations[] = {{"--threshold", &opt->cfg.threshold},
                     {"--preroll", &opt->cfg.preroll},
                     {"--silence", &opt->cfg.silence},
                     {"--min-voice", &opt->cfg.min_voice},
                     {"--cooldown", &opt->cfg.cooldown}};
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        bool known = false;
        for (const auto& d : durations) {
            if (arg == d.name && i + 1 < argc) {
                if (!number(argv[++i], d.value)) return false;
                known = true;
            }
        }
        if (known) continue;
        double mode = 0;
        if (arg == "--model" && i + 1 < argc)
            opt->model = argv[++i];
        else if (arg == "--webrtc")
            opt->webrtc = true;
        else if (arg == "--mode" && i + 1 < argc && number(argv[++i], &mode))
            opt->cfg.mode = static_cast<int32_t>(mode);
        else if (arg.size() > 1 && arg[0] == '-' && arg[1] == '-')
            return false;
        else
            positional.push_back(arg);
    }
    double rate = 0;
    if (positional.size() != 3 || !number(positional[0].c_str(), &rate)) return false;
    opt->cfg.sample_rate = static_cast<int32_t>(rate);
    opt->input = positional[1];
    opt->outdir = positional[2];
    return true;
}

bool write(const std::string& dir, const Record& r, bool features) {
    bool ok = npy_write_i32(dir + "/frame.npy", r.frame) &&
              npy_write_f32(dir + "/probability.npy", r.probability, r.probability.size(), 0) &&
              npy_write_i32(dir + "/reset_call.npy", r.resetCall) &&
              npy_write_i32(dir + "/reset_frame.npy", r.resetFrame) &&
              npy_write_i32(dir + "/state.npy", r.state);
    if (ok && features)
        ok = npy_write_f32(dir + "/features.npy", r.features, r.silent.size(), VOICENET_FEATURES) &&
             npy_write_i32(dir + "/silent.npy", r.silent);
    return ok;
}

} // namespace

int voicenet_dump_vad(int argc, char** argv) {
    Options opt;
    if (!parse(argc, argv, &opt)) return usage();

    std::unique_ptr<VadVoicing> voicing;
    if (vad_fvad_voicing(opt.cfg.sample_rate, opt.cfg.mode, &voicing) != 0) {
        std::fprintf(stderr, "voicenet_dump: rate or mode refused by the frame detector\n");
        return 2;
    }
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
    Record rec;
    VoiceNet* net = nullptr;
    std::unique_ptr<VadScorer> webrtc;
    if (opt.webrtc) {
        webrtc = vad_webrtc_scorer(opt.cfg.sample_rate, opt.cfg.mode);
    } else {
        net = voicenet_create(model);
        if (net) voicenet_set_param(net, 2, static_cast<float>(opt.cfg.sample_rate));
    }
    if (!net && !webrtc) {
        std::fprintf(stderr, "voicenet_dump: cannot create the scorer\n");
        return 1;
    }
    auto scorer = std::make_unique<RecordingScorer>(&rec, net, std::move(webrtc));

    std::vector<float> samples;
    if (!read_raw_samples(opt.input, &samples)) {
        std::fprintf(stderr, "voicenet_dump: cannot read %s\n", opt.input.c_str());
        return 1;
    }
    Vad* vad = nullptr;
    if (Vad::create(&vad, opt.cfg, onUtterance, std::move(voicing), std::move(scorer)) != 0) {
        std::fprintf(stderr, "voicenet_dump: cannot create the detector\n");
        return 1;
    }
    // One frame per call, so each frame's state can be written down.
    const size_t frame = vad->frameLength();
    for (size_t at = 0; at + frame <= samples.size(); at += frame) {
        rec.currentFrame = at / frame;
        vad->feed(&samples[at], static_cast<int64_t>(frame));
        rec.state.push_back(static_cast<int32_t>(vad->currentState()));
    }
    const bool delivered = awaitDeliveries(vad->utterancesEnded());
    Vad::destroy(vad);
    std::vector<int32_t> located;
    if (!delivered || !locateDeliveries(samples, frame, &located)) {
        std::fprintf(stderr, "voicenet_dump: delivered utterances not found in the input\n");
        return 1;
    }

    if (!write(opt.outdir, rec, !opt.webrtc) ||
        !npy_write_i32(opt.outdir + "/delivered.npy", located)) {
        std::fprintf(stderr, "voicenet_dump: cannot write to %s\n", opt.outdir.c_str());
        return 1;
    }
    return 0;
}
