/* The voice-activity detector: framing, the four-state machine, the frame
 * pool and the delivery thread. The exports (vad_api.cpp) wire in the real
 * frame decisions; tests script them through the two seams below.
 *
 * Threads: `feed` and everything it calls run on the stream's thread, one
 * call at a time: a call that overlaps another (a second feeding thread)
 * is refused whole without waiting (feed_turn.h); the delivery thread runs
 * `run`; `setConfig` may run on any thread at any time (each field is a
 * relaxed atomic). The stream thread takes `mutex` only to queue an
 * utterance and to take back recycled frames.
 *
 * Memory: frames move between the lists by splicing and come from a pool
 * that delivered frames return to, so a warm detector allocates nothing on
 * the stream thread. The voiced list never holds more than
 * kVadMaxUtteranceFrames frames and the preroll list at most
 * prerollCount. */
#ifndef ORMIX_VAD_H
#define ORMIX_VAD_H

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "vad_api.h"

enum : uint32_t {
    VAD_LISTENING = 1,
    VAD_CHECKING = 2,
    VAD_SPEAKING = 3,
    VAD_COOLDOWN = 4,
};

// An utterance ends as if silence had come once it holds this many frames
// (120 s of 30 ms frames), so a sound that never turns quiet cannot grow
// it without bound.
constexpr size_t kVadMaxUtteranceFrames = 4000;

// Values the network reads per call, whatever the rate.
constexpr size_t kVadNetworkInput = 480;

struct VadFrame {
    float probability = 0.0f;   // 0.0 until scored
    bool scored = false;        // each frame enters the network at most once
    bool last = false;          // in the queue: the last frame of its utterance
    uint64_t index = 0;         // frame number in the stream, from 0
    std::vector<float> samples; // exactly one frame
};
using VadFrameList = std::list<VadFrame>;

// Frame voicing: the WebRTC decision on one frame of 16-bit samples.
// Returns 1 for voice, 0 for none, -1 for a frame it refuses.
class VadVoicing {
  public:
    virtual ~VadVoicing() = default;
    virtual int voiced(uint64_t frame, const int16_t* pcm, size_t length) = 0;
};

// Frame scorer: the voice probability of a frame. `input` holds the
// kVadNetworkInput values the network reads (vad_network_input). `reset`
// clears the recurrent state when the detector goes back to listening.
class VadScorer {
  public:
    virtual ~VadScorer() = default;
    virtual float score(const VadFrame& frame, const float* input) = 0;
    virtual void reset() = 0;
};

// Samples per 30 ms frame at `rate` Hz (240, 480, 960 or 1440); 0 for a
// rate too low to hold a frame.
uint32_t vad_frame_length(float rate);

// The network's kVadNetworkInput values for one frame of `length` samples,
// on the 16-bit scale (samples times 32767): the whole frame at 16000 Hz,
// its first 480 samples at 32000 and 48000 Hz, and the 240 samples of an
// 8000 Hz frame followed by 240 zeros.
void vad_network_input(const float* frame, size_t length, float* input);

// A float sample as the 16-bit value the frame detector reads: times 32767,
// truncated toward zero, clamped to [-32768, 32767]; NaN gives 0.
int16_t vad_pcm_sample(float sample);

// Debug output on standard output, flushed after each write.
void vad_debug_print(const char* format, ...) __attribute__((format(printf, 1, 2)));
// One digit for the tenth of [0, 1] in which p lies ("9" from 0.9 up).
void vad_debug_level(float p);

// The frame counts and thresholds in force, as one snapshot.
struct VadSettings {
    uint32_t prerollCount, minVoiceCount, cooldownCount, silenceCount;
    float threshold, quietThreshold;
    bool debug;
};

class Vad {
  public:
    // Creates a detector over the given seams, running and listening:
    // 0 with *out set; -3 (memory, or the delivery thread) or -2 (a rate
    // too low for a frame) with *out null and nothing left. `cfg` should
    // have passed om_vad_new's checks.
    static int32_t create(Vad** out, const om_vad_config& cfg, om_vad_utterance_cb cb,
                          std::unique_ptr<VadVoicing> voicing, std::unique_ptr<VadScorer> scorer);
    // om_vad_free: stops delivery and destroys the detector (deferred to
    // the delivery thread when called from the utterance callback).
    static void destroy(Vad* vad);

    // Framing: consumes n samples (nothing when n < 1); each full frame
    // goes through the state machine. Stream thread; a call made while
    // another is feeding this detector consumes nothing (its samples are
    // counted in samplesRefused) and returns at once.
    void feed(const float* samples, int64_t n);
    // Re-applies durations, threshold and debug flag; any thread.
    void setConfig(const om_vad_config& cfg);

    VadSettings settings() const;
    uint32_t currentState() const { return state; } // stream thread
    uint32_t frameLength() const { return frameLen; }
    size_t voicedFrames() const { return voicedList.size(); }   // stream thread
    size_t prerollFrames() const { return prerollList.size(); } // stream thread
    uint64_t utterancesEnded() const { return ended; }          // stream thread
    uint64_t framesSeen() const { return frameIndex; }          // stream thread
    uint32_t pendingSamples() const { return fill; }            // stream thread
    uint64_t samplesRefused() const { return refused.load(std::memory_order_relaxed); }

  private:
    Vad(const om_vad_config& cfg, om_vad_utterance_cb cb, std::unique_ptr<VadVoicing> voicing,
        std::unique_ptr<VadScorer> scorer);
    ~Vad();

    void processFrame();
    void listen(const VadSettings& s);
    void follow(const VadSettings& s);
    float frameProbability(const VadFrame& frame);
    void setState(uint32_t next);
    void applyQuiet(float p, const VadSettings& s);
    void debugLevel(float p, const VadSettings& s);
    void debugMark(const char* mark, const VadSettings& s);

    VadFrameList::iterator takeFrame();
    void toPreroll(VadFrameList::iterator from, VadFrameList::iterator to, uint32_t keep);
    void queueUtterance();

    void stop();
    void run();
    bool onDeliveryThread() const { return std::this_thread::get_id() == deliveryThread; }

    static void registerLive(Vad* vad);
    static bool unregisterLive(Vad* vad);
    static void stopAllAtExit();

    std::unique_ptr<VadVoicing> voicing; // the WebRTC frame decision, owned
    std::unique_ptr<VadScorer> scorer;   // the network, owned
    om_vad_utterance_cb callback;        // null: utterances are dropped
    bool running = true;                 // guarded by mutex
    std::atomic<bool> debug{false};
    std::thread thread;             // runs `run`; ends when `running` is cleared
    std::thread::id deliveryThread; // its id, set once at creation
    std::mutex mutex;               // guards utteranceQueue, returnedFrames, running
    std::condition_variable cond;

    VadFrameList prerollList;    // stream thread
    VadFrameList voicedList;     // stream thread
    VadFrameList utteranceQueue; // guarded by mutex; `last` ends each utterance
    VadFrameList spareFrames;    // stream thread: the pool
    VadFrameList returnedFrames; // guarded by mutex: delivered, back to the pool

    float rate;
    std::atomic<uint32_t> prerollCount{0}, minVoiceCount{0}, cooldownCount{0}, silenceCount{0};
    std::atomic<float> threshold{0.0f};
    std::atomic<float> quietThreshold{0.0f};
    uint32_t quietCount = 0;         // stream thread
    uint32_t state = VAD_LISTENING;  // stream thread
    uint32_t frameLen;               // samples per frame
    std::vector<float> frameBuffer;  // the frame being filled
    std::vector<float> scaledBuffer; // kVadNetworkInput values for the network
    std::vector<int16_t> pcmBuffer;  // the frame for the frame detector
    uint32_t fill = 0;               // samples already in frameBuffer
    uint64_t frameIndex = 0;         // frames completed so far
    uint64_t ended = 0;              // utterances ended so far

    std::atomic<bool> feeding{false}; // set while a call of `feed` runs
    std::atomic<uint64_t> refused{0}; // samples of overlapping calls, not fed

    bool destroyAfterCallback = false; // guarded by mutex
    Vad* prevLive = nullptr;           // the registry of live detectors (its mutex)
    Vad* nextLive = nullptr;
};

#endif
