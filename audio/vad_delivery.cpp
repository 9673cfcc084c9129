/* The detector's life: creation, the delivery thread, stopping and
 * destruction, and the registry of live detectors for process exit.
 *
 * The delivery thread takes one utterance at a time off the queue, joins
 * its frames into one buffer, calls the scripts' callback without any lock
 * held and hands the frames back to the stream thread's pool.
 *
 * At process exit a detector's thread may sit in a callback that waits for
 * a thread that is gone, so live detectors are only told to stop and woken
 * (an atexit handler), never joined or freed there; nothing is delivered
 * once exit has begun. The registry is never destroyed: a delivery thread
 * may still read it while static destructors run.
 *
 * Lock order: the registry's mutex before a detector's mutex. */
#include "vad.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace {

struct VadRegistry {
    std::mutex mutex;
    Vad* head = nullptr; // guarded by mutex: live detectors, newest first
    bool hooked = false; // guarded by mutex: the exit handler is registered
    bool exited = false; // guarded by mutex: the exit handler has run
};

// Built in static storage on first use and never destroyed (no static
// destructor runs for it), and never fails for want of memory.
VadRegistry& registry() {
    alignas(VadRegistry) static unsigned char storage[sizeof(VadRegistry)];
    static VadRegistry* const r = new (storage) VadRegistry;
    return *r;
}

// Set by the exit handler; read before each delivery.
std::atomic<bool> exiting{false};

} // namespace

int32_t Vad::create(Vad** out, const om_vad_config& cfg, om_vad_utterance_cb cb,
                    std::unique_ptr<VadVoicing> voicing, std::unique_ptr<VadScorer> scorer) {
    *out = nullptr;
    Vad* vad = nullptr;
    try {
        vad = new Vad(cfg, cb, std::move(voicing), std::move(scorer));
    } catch (const std::bad_alloc&) {
        return -3;
    }
    if (vad->frameLen == 0) {
        delete vad;
        return -2;
    }
    try {
        vad->thread = std::thread(&Vad::run, vad);
    } catch (...) {
        delete vad;
        return -3;
    }
    vad->deliveryThread = vad->thread.get_id();
    registerLive(vad);
    *out = vad;
    return 0;
}

void Vad::destroy(Vad* vad) {
    if (!vad) return;
    if (vad->onDeliveryThread()) {
        // From inside the callback: the thread cannot join itself. It ends
        // and destroys the detector once the callback has returned.
        std::lock_guard<std::mutex> lock(vad->mutex);
        vad->running = false;
        vad->destroyAfterCallback = true;
        return;
    }
    // Once exit has begun the thread has been told to stop and let go of:
    // nothing is joined or freed any more.
    if (!unregisterLive(vad)) return;
    vad->stop();
    delete vad;
}

void Vad::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        running = false;
    }
    cond.notify_all();
    if (thread.joinable()) thread.join();
}

void Vad::run() {
    for (;;) {
        VadFrameList utterance;
        {
            std::unique_lock<std::mutex> lock(mutex);
            if (!running) return;
            while (utteranceQueue.empty()) {
                cond.wait(lock);
                if (!running) return;
            }
            VadFrameList::iterator end = utteranceQueue.begin();
            while (!end->last)
                ++end;
            utterance.splice(utterance.end(), utteranceQueue, utteranceQueue.begin(), ++end);
        }

        const size_t count = utterance.size() * frameLen;
        std::unique_ptr<float[]> samples(new (std::nothrow) float[count]);
        if (samples && !exiting.load()) {
            float* at = samples.get();
            for (const VadFrame& f : utterance) {
                memcpy(at, f.samples.data(), frameLen * sizeof(float));
                at += frameLen;
            }
            callback(this, samples.get(), static_cast<int64_t>(count));
        }
        samples.reset();

        bool selfDestroy;
        {
            std::lock_guard<std::mutex> lock(mutex);
            returnedFrames.splice(returnedFrames.end(), utterance);
            selfDestroy = destroyAfterCallback;
        }
        if (selfDestroy) {
            if (!unregisterLive(this)) return; // exit has begun: left as it is
            thread.detach();
            delete this;
            return;
        }
    }
}

void Vad::registerLive(Vad* vad) {
    VadRegistry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (!r.hooked) {
        r.hooked = true;
        atexit(&Vad::stopAllAtExit);
    }
    vad->nextLive = r.head;
    if (r.head) r.head->prevLive = vad;
    r.head = vad;
}

bool Vad::unregisterLive(Vad* vad) {
    VadRegistry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (r.exited) return false;
    if (vad->prevLive)
        vad->prevLive->nextLive = vad->nextLive;
    else if (r.head == vad)
        r.head = vad->nextLive;
    if (vad->nextLive) vad->nextLive->prevLive = vad->prevLive;
    vad->prevLive = vad->nextLive = nullptr;
    return true;
}

// The detectors stay registered (and so reachable) for the rest of the
// process; their threads are let go of, so none is left to be joined.
void Vad::stopAllAtExit() {
    exiting.store(true);
    VadRegistry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.exited = true;
    for (Vad* vad = r.head; vad; vad = vad->nextLive) {
        {
            std::lock_guard<std::mutex> vlock(vad->mutex);
            vad->running = false;
        }
        vad->cond.notify_all();
        if (vad->thread.joinable()) vad->thread.detach();
    }
}
