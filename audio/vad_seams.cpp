/* The WebRTC frame detector behind the detector's two seams: as the frame
 * voicing while listening, and as the WebRTC-only scorer. */
#include "vad_seams.h"

#include <new>
#include <vector>

#include "fvad.h"

namespace {

using FvadPtr = std::unique_ptr<Fvad, decltype(&fvad_free)>;

// -1 mode refused, -2 rate refused, -3 no memory, else 0.
int32_t make_fvad(int32_t sample_rate, int32_t mode, FvadPtr* out) {
    // The handle is owned from here on, so every early return below frees it through fvad_free.
    FvadPtr inst(fvad_new(), &fvad_free);
    if (!inst) return -3;
    // The mode is set before the rate, so a call with both a bad mode and a bad rate reports -1,
    // as vad_fvad_voicing's contract states.
    if (fvad_set_mode(inst.get(), mode) != 0) return -1;
    if (fvad_set_sample_rate(inst.get(), sample_rate) != 0) return -2;
    *out = std::move(inst);
    return 0;
}

class FvadVoicing final : public VadVoicing {
  public:
    explicit FvadVoicing(FvadPtr inst) : fvad(std::move(inst)) {}
    // The frame number is ignored; the result is fvad_process's own: 1 for voice, 0 for none, -1
    // for a refused frame.
    int voiced(uint64_t, const int16_t* pcm, size_t length) override {
        return fvad_process(fvad.get(), pcm, length);
    }

  private:
    FvadPtr fvad;
};

class WebRtcScorer final : public VadScorer {
  public:
    WebRtcScorer(FvadPtr inst, std::vector<int16_t> buffer)
        : fvad(std::move(inst)), pcm(std::move(buffer)) {}
    float score(const VadFrame& frame, const float*) override {
        // Converts at most one frame: the shorter of the frame and the buffer, which
        // vad_webrtc_scorer sizes to one frame at this rate.
        const size_t n = frame.samples.size() < pcm.size() ? frame.samples.size() : pcm.size();
        for (size_t i = 0; i < n; i++)
            pcm[i] = vad_pcm_sample(frame.samples[i]);
        // A refused frame (-1) scores 0, like an unvoiced one; the network input is never read.
        return fvad_process(fvad.get(), pcm.data(), n) > 0 ? 1.0f : 0.0f;
    }
    void reset() override {}

  private:
    FvadPtr fvad;
    std::vector<int16_t> pcm; // one frame
};

} // namespace

int32_t vad_fvad_voicing(int32_t sample_rate, int32_t mode, std::unique_ptr<VadVoicing>* out) {
    FvadPtr inst(nullptr, &fvad_free);
    const int32_t r = make_fvad(sample_rate, mode, &inst);
    if (r != 0) return r;
    // Without memory for the wrapper, *out stays null and the result is -3.
    out->reset(new (std::nothrow) FvadVoicing(std::move(inst)));
    return *out ? 0 : -3;
}

std::unique_ptr<VadScorer> vad_webrtc_scorer(int32_t sample_rate, int32_t mode) {
    FvadPtr inst(nullptr, &fvad_free);
    if (make_fvad(sample_rate, mode, &inst) != 0) return nullptr;
    // A std::bad_alloc from the buffer or the scorer becomes a null result instead of reaching the
    // caller.
    try {
        std::vector<int16_t> pcm(vad_frame_length(static_cast<float>(sample_rate)));
        return std::make_unique<WebRtcScorer>(std::move(inst), std::move(pcm));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
