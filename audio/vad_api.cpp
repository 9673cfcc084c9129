/* The detector's exports: checks at the boundary, the real frame
 * decisions wired in, and no exception across the C interface. */
#include <cstring>
#include <exception>

#include "vad.h"
#include "vad_seams.h"

extern "C" ORMIX_EXPORT int32_t om_vad_new(Vad** out, const om_vad_config* cfg,
                                           om_vad_utterance_cb cb) {
    if (out) *out = nullptr;
    if (!out || !cfg) return -2;
    try {
        std::unique_ptr<VadVoicing> voicing;
        const int32_t r = vad_fvad_voicing(cfg->sample_rate, cfg->mode, &voicing);
        if (r != 0) return r;
        // Written so that NaN fails too.
        if (!(cfg->threshold >= 0.0 && cfg->threshold <= 1.0)) return -2;
        std::unique_ptr<VadScorer> scorer =
            vad_network_scorer(static_cast<float>(cfg->sample_rate));
        if (!scorer) return -3;
        return Vad::create(out, *cfg, cb, std::move(voicing), std::move(scorer));
    } catch (const std::exception&) {
        return -3;
    }
}

extern "C" ORMIX_EXPORT void om_vad_set_config(Vad* vad, const om_vad_config* cfg) {
    if (vad && cfg) vad->setConfig(*cfg);
}

extern "C" ORMIX_EXPORT void om_vad_free(Vad* vad) {
    Vad::destroy(vad);
}

extern "C" ORMIX_EXPORT long om_vad_cubeb_process(cubeb_stream*, void* user, const void* input,
                                                  void* output, long nframes) {
    if (nframes < 1) return nframes;
    if (output) memset(output, 0, static_cast<size_t>(nframes) * sizeof(float));
    if (user && input) {
        try {
            static_cast<Vad*>(user)->feed(static_cast<const float*>(input), nframes);
        } catch (...) {
            // Nothing may cross into the audio library's thread; the feed
            // itself drops a frame it has no memory for.
        }
    }
    return nframes;
}
