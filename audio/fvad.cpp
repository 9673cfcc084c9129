/* The frame voice detector layer over the WebRTC detector core.
 *
 * The core comes from the static archive of Debian's WebRTC audio
 * processing package (0.3 line), which installs no header for it: the five
 * functions used here are declared below by hand, with the 0.3 signatures
 * (Create returns the instance rather than filling an out-argument; Process
 * returns -1, 0 or 1). A test pins their behaviour, so a package that
 * changes them fails the build's tests rather than the users.
 *
 * The layer checks mode, rate and frame length itself and keeps the rate
 * for Process, which takes it on every call. */
#include "fvad.h"

#include <new>

extern "C" {
struct WebRtcVadInst;
WebRtcVadInst* WebRtcVad_Create(void);
void WebRtcVad_Free(WebRtcVadInst* handle);
int WebRtcVad_Init(WebRtcVadInst* handle);
int WebRtcVad_set_mode(WebRtcVadInst* handle, int mode);
int WebRtcVad_Process(WebRtcVadInst* handle, int fs, const int16_t* audio_frame,
                      size_t frame_length);
}

struct Fvad {
    WebRtcVadInst* core;
    int rate; // Hz, one of the four accepted rates
};

namespace {

bool valid_rate(int rate) {
    return rate == 8000 || rate == 16000 || rate == 32000 || rate == 48000;
}

bool valid_length(int rate, size_t length) {
    const size_t per_10ms = static_cast<size_t>(rate / 100);
    return length == per_10ms || length == 2 * per_10ms || length == 3 * per_10ms;
}

} // namespace

Fvad* fvad_new(void) {
    Fvad* inst = new (std::nothrow) Fvad{nullptr, 8000};
    if (!inst) return nullptr;
    inst->core = WebRtcVad_Create();
    // Init sets mode 0; it fails only for a null core.
    if (!inst->core || WebRtcVad_Init(inst->core) != 0) {
        fvad_free(inst);
        return nullptr;
    }
    return inst;
}

void fvad_free(Fvad* inst) {
    if (!inst) return;
    if (inst->core) WebRtcVad_Free(inst->core);
    delete inst;
}

int fvad_set_mode(Fvad* inst, int mode) {
    if (!inst || mode < 0 || mode > 3) return -1;
    return WebRtcVad_set_mode(inst->core, mode) == 0 ? 0 : -1;
}

int fvad_set_sample_rate(Fvad* inst, int sample_rate) {
    if (!inst || !valid_rate(sample_rate)) return -1;
    inst->rate = sample_rate;
    return 0;
}

int fvad_process(Fvad* inst, const int16_t* frame, size_t length) {
    if (!inst || !frame || !valid_length(inst->rate, length)) return -1;
    const int r = WebRtcVad_Process(inst->core, inst->rate, frame, length);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}
