/* voicenet_fixture.h - a network instance owned by the test. */
#ifndef VOICENET_FIXTURE_H
#define VOICENET_FIXTURE_H

#include <memory>

#include "voicenet.h"

using VoiceNetPtr = std::unique_ptr<VoiceNet, void (*)(VoiceNet*)>;

inline VoiceNetPtr make_voicenet(float rate = 48000.0f, const voicenet_model* model = nullptr) {
    /* voicenet_destroy is the deleter, so the instance is freed when the test's pointer goes. */
    VoiceNetPtr net(voicenet_create(model), voicenet_destroy);
    /* Only an instance that was created gets the rate. A null one is returned unchanged. */
    if (net) voicenet_set_param(net.get(), 2, rate);
    return net;
}

#endif
