/* The voice network as the detector's frame scorer: one instance per
 * detector, told the sample rate before its first block, reset when the
 * detector goes back to listening. */
#include <new>

#include "vad_seams.h"
#include "voicenet.h"

namespace {

class NetworkScorer final : public VadScorer {
  public:
    explicit NetworkScorer(VoiceNet* instance) : net(instance) {}
    ~NetworkScorer() override { voicenet_destroy(net); }
    NetworkScorer(const NetworkScorer&) = delete;
    NetworkScorer& operator=(const NetworkScorer&) = delete;

    float score(const VadFrame&, const float* input) override {
        return voicenet_process_frame(net, nullptr, input);
    }
    void reset() override { voicenet_reset(net); }

  private:
    VoiceNet* net; // owned
};

} // namespace

std::unique_ptr<VadScorer> vad_network_scorer(float rate) {
    VoiceNet* net = voicenet_create(nullptr);
    if (!net) return nullptr;
    voicenet_set_param(net, 2, rate);
    std::unique_ptr<VadScorer> scorer(new (std::nothrow) NetworkScorer(net));
    if (!scorer) voicenet_destroy(net);
    return scorer;
}
