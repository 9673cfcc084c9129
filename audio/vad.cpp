/* The detector's framing and state machine, on the stream's thread.
 *
 * Each 30 ms frame goes through one of four states. Listening, the WebRTC
 * frame decision sorts frames into the lead-in (preroll) and the voiced
 * list; once the voiced list holds minVoiceCount frames, a pass scores the
 * frames not yet scored and looks at the maximum and at the newest frames:
 * speech ("A"), checking ("R"), or still listening. Checking and speaking
 * score every frame; a run of silenceCount quiet frames returns checking to
 * listening and ends an utterance while speaking. Cooldown drops
 * max(cooldownCount, 1) frames after an utterance.
 *
 * Frames move between lists by splicing: a frame leaves the voiced list for
 * the lead-in (never for nowhere) while listening, so a delivered utterance
 * is contiguous audio; the lead-in is trimmed to prerollCount from the
 * oldest end, trimmed frames going back to the pool. */
#include "vad.h"
#include "feed_turn.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>

namespace {

// A duration in seconds as a whole number of frames of d seconds,
// truncated; negative and NaN durations give 0, very long ones the largest
// count, so the conversion never leaves the 32-bit range.
uint32_t frame_count(double seconds, double d) {
    const double q = seconds / d;
    if (!(q > 0.0)) return 0;
    if (q >= 4294967295.0) return UINT32_MAX;
    return static_cast<uint32_t>(q);
}

} // namespace

uint32_t vad_frame_length(float rate) {
    const float f = rate / 1000.0f * 30.0f;
    return f >= 1.0f && f < 1e6f ? static_cast<uint32_t>(f) : 0;
}

void vad_network_input(const float* frame, size_t length, float* input) {
    const size_t n = length < kVadNetworkInput ? length : kVadNetworkInput;
    for (size_t i = 0; i < n; i++)
        input[i] = frame[i] * 32767.0f;
    for (size_t i = n; i < kVadNetworkInput; i++)
        input[i] = 0.0f;
}

int16_t vad_pcm_sample(float sample) {
    const float v = sample * 32767.0f;
    if (std::isnan(v)) return 0;
    if (v >= 32767.0f) return 32767;
    if (v <= -32768.0f) return -32768;
    return static_cast<int16_t>(static_cast<int32_t>(v));
}

void vad_debug_print(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vprintf(format, args);
    va_end(args);
    fflush(stdout);
}

void vad_debug_level(float p) {
    const double v = p;
    int digit = 9;
    for (int i = 1; i <= 9; i++) {
        if (v < i / 10.0) {
            digit = i - 1;
            break;
        }
    }
    vad_debug_print("%d", digit);
}

Vad::Vad(const om_vad_config& cfg, om_vad_utterance_cb cb, std::unique_ptr<VadVoicing> voicing_,
         std::unique_ptr<VadScorer> scorer_)
    : voicing(std::move(voicing_)), scorer(std::move(scorer_)), callback(cb),
      rate(static_cast<float>(cfg.sample_rate)), frameLen(vad_frame_length(rate)),
      frameBuffer(frameLen), scaledBuffer(kVadNetworkInput), pcmBuffer(frameLen) {
    threshold.store(1.0f, std::memory_order_relaxed);
    quietThreshold.store(0.05f, std::memory_order_relaxed);
    setConfig(cfg);
}

Vad::~Vad() = default;

void Vad::setConfig(const om_vad_config& cfg) {
    const double d = frameLen * (1.0 / static_cast<double>(rate));
    prerollCount.store(frame_count(cfg.preroll, d), std::memory_order_relaxed);
    silenceCount.store(frame_count(cfg.silence, d), std::memory_order_relaxed);
    minVoiceCount.store(frame_count(cfg.min_voice, d), std::memory_order_relaxed);
    cooldownCount.store(frame_count(cfg.cooldown, d), std::memory_order_relaxed);
    const double t = cfg.threshold;
    if (!std::isnan(t)) {
        float thr = 1.0f, quiet = 0.05f;
        if (t <= 1.0) {
            // Below 0 every probability passes alike; -1 keeps the value
            // inside float's range.
            thr = static_cast<float>(t < -1.0 ? -1.0 : t);
            const double q = 0.05 * static_cast<double>(thr);
            quiet = static_cast<float>(q > 0.01 ? q : 0.01);
        }
        threshold.store(thr, std::memory_order_relaxed);
        quietThreshold.store(quiet, std::memory_order_relaxed);
    }
    debug.store(cfg.debug != 0, std::memory_order_relaxed);
}

VadSettings Vad::settings() const {
    return {prerollCount.load(std::memory_order_relaxed),
            minVoiceCount.load(std::memory_order_relaxed),
            cooldownCount.load(std::memory_order_relaxed),
            silenceCount.load(std::memory_order_relaxed),
            threshold.load(std::memory_order_relaxed),
            quietThreshold.load(std::memory_order_relaxed),
            debug.load(std::memory_order_relaxed)};
}

void Vad::feed(const float* samples, int64_t n) {
    if (!samples || n < 1) return;
    const FeedTurn turn(feeding);
    if (!turn.granted()) {
        refused.fetch_add(static_cast<uint64_t>(n), std::memory_order_relaxed);
        return;
    }
    int64_t at = 0;
    while (at < n) {
        const int64_t room = frameLen - fill;
        const int64_t take = n - at < room ? n - at : room;
        memcpy(frameBuffer.data() + fill, samples + at, static_cast<size_t>(take) * sizeof(float));
        fill += static_cast<uint32_t>(take);
        at += take;
        if (fill < frameLen) break;
        fill = 0;
        if (state == VAD_LISTENING) {
            for (uint32_t i = 0; i < frameLen; i++)
                pcmBuffer[i] = vad_pcm_sample(frameBuffer[i]);
        }
        processFrame();
    }
}

void Vad::processFrame() {
    const VadSettings s = settings();
    switch (state) {
    case VAD_LISTENING:
        listen(s);
        break;
    case VAD_CHECKING:
    case VAD_SPEAKING:
        follow(s);
        break;
    default: // VAD_COOLDOWN: the frame is dropped
        if (++quietCount >= s.cooldownCount) setState(VAD_LISTENING);
        break;
    }
    frameIndex++;
}

void Vad::listen(const VadSettings& s) {
    const bool voice = voicing->voiced(frameIndex, pcmBuffer.data(), frameLen) > 0;
    VadFrameList::iterator frame = spareFrames.end();
    if (voice || s.prerollCount > 0) {
        frame = takeFrame();
        if (frame == spareFrames.end()) return; // no memory: the frame is dropped
    }
    if (!voice) {
        prerollList.splice(prerollList.end(), voicedList);
        if (frame != spareFrames.end()) prerollList.splice(prerollList.end(), spareFrames, frame);
        toPreroll(voicedList.end(), voicedList.end(), s.prerollCount); // trims
        return;
    }
    voicedList.splice(voicedList.end(), spareFrames, frame);
    if (voicedList.size() < s.minVoiceCount) {
        // Only a minimum beyond the longest utterance gets here with a
        // full list; such a minimum is never reached.
        if (voicedList.size() > kVadMaxUtteranceFrames)
            toPreroll(voicedList.begin(), std::next(voicedList.begin()), s.prerollCount);
        return;
    }

    // The pass: frames are scored once, in stream order, so the network
    // sees each block exactly once.
    float max = 0.0f;
    quietCount = 0;
    for (VadFrame& f : voicedList) {
        if (!f.scored) {
            f.probability = frameProbability(f);
            f.scored = true;
            if (static_cast<double>(f.probability) > 0.05) debugLevel(f.probability, s);
        }
        applyQuiet(f.probability, s);
        if (f.probability > max) max = f.probability;
    }
    if (max >= s.threshold && quietCount == 0) {
        setState(VAD_SPEAKING);
        debugMark("A", s);
    } else if (max < s.quietThreshold) {
        // Every frame is quiet: all but the newest minVoiceCount - 1 can
        // never raise a later pass's maximum, so they become lead-in. The
        // decisions are those of keeping them; the list stays bounded.
        quietCount = 0;
        const size_t keep = s.minVoiceCount > 0 ? s.minVoiceCount - 1 : 0;
        if (voicedList.size() > keep)
            toPreroll(voicedList.begin(),
                      std::next(voicedList.begin(), static_cast<long>(voicedList.size() - keep)),
                      s.prerollCount);
    } else {
        setState(VAD_CHECKING);
        debugMark("R", s);
    }
}

void Vad::follow(const VadSettings& s) {
    VadFrameList::iterator frame = takeFrame();
    if (frame == spareFrames.end()) return; // no memory: the frame is dropped
    voicedList.splice(voicedList.end(), spareFrames, frame);
    const float p = frameProbability(*frame);
    frame->probability = p;
    frame->scored = true;
    debugLevel(p, s);
    applyQuiet(p, s);
    const bool full = voicedList.size() >= kVadMaxUtteranceFrames;
    if (state == VAD_CHECKING) {
        if (p > s.threshold) {
            setState(VAD_SPEAKING);
        } else if (full) {
            // A candidate that never became speech in 120 s is given up:
            // it turns into lead-in, as if silence had come.
            setState(VAD_LISTENING);
            toPreroll(voicedList.begin(), voicedList.end(), s.prerollCount);
        } else if (quietCount >= s.silenceCount) {
            setState(VAD_LISTENING); // the voiced list stays for the next pass
        }
    } else if (quietCount >= s.silenceCount || full) {
        queueUtterance();
        setState(VAD_COOLDOWN);
        debugMark("\n", s);
    }
}

float Vad::frameProbability(const VadFrame& frame) {
    vad_network_input(frame.samples.data(), frameLen, scaledBuffer.data());
    return scorer->score(frame, scaledBuffer.data());
}

void Vad::setState(uint32_t next) {
    if (next == VAD_LISTENING && state != VAD_LISTENING) scorer->reset();
    state = next;
    quietCount = 0;
}

void Vad::applyQuiet(float p, const VadSettings& s) {
    if (p < s.quietThreshold)
        quietCount++;
    else
        quietCount = 0;
}

void Vad::debugLevel(float p, const VadSettings& s) {
    if (s.debug) vad_debug_level(p);
}

void Vad::debugMark(const char* mark, const VadSettings& s) {
    if (s.debug) vad_debug_print("%s", mark);
}

VadFrameList::iterator Vad::takeFrame() {
    if (spareFrames.empty()) {
        std::lock_guard<std::mutex> lock(mutex);
        spareFrames.splice(spareFrames.end(), returnedFrames);
    }
    if (spareFrames.empty()) {
        try {
            VadFrameList fresh(1);
            fresh.front().samples.resize(frameLen);
            spareFrames.splice(spareFrames.end(), fresh);
        } catch (const std::bad_alloc&) {
            return spareFrames.end();
        }
    }
    VadFrameList::iterator frame = spareFrames.begin();
    frame->probability = 0.0f;
    frame->scored = false;
    frame->last = false;
    frame->index = frameIndex;
    memcpy(frame->samples.data(), frameBuffer.data(), frameLen * sizeof(float));
    return frame;
}

void Vad::toPreroll(VadFrameList::iterator from, VadFrameList::iterator to, uint32_t keep) {
    prerollList.splice(prerollList.end(), voicedList, from, to);
    while (prerollList.size() > keep)
        spareFrames.splice(spareFrames.end(), prerollList, prerollList.begin());
}

void Vad::queueUtterance() {
    ended++;
    VadFrameList utterance;
    utterance.splice(utterance.end(), prerollList);
    utterance.splice(utterance.end(), voicedList);
    if (!callback) {
        // Nobody listens: the frames go straight back to the pool.
        spareFrames.splice(spareFrames.end(), utterance);
        return;
    }
    utterance.back().last = true;
    std::lock_guard<std::mutex> lock(mutex);
    utteranceQueue.splice(utteranceQueue.end(), utterance);
    cond.notify_one();
}
