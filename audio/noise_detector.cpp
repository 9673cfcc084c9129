/* The noise detector's life and its two feeding calls: creation with every
 * buffer the analysis needs, release, whole blocks from noise_process and
 * staged blocks from cubeb's data callback.
 *
 * A callback may free its own detector: noise_free then only marks it, and
 * the feeding call ends once the callback has returned. noise_process
 * releases the detector and touches it no more (not even its feeding
 * flag): its caller makes the next call or none. noise_cubeb_process
 * returns 0, which tells the audio library to call it no more, but a
 * backend that calls on regardless (Debian's ALSA backend, on input
 * streams) still passes the same pointer: so the buffers are released and
 * the record is kept, its feeding flag set for good, and later calls are
 * refused and return 0 again. */
#include "noise_detector.h"
#include "feed_turn.h"

#include <string.h>

#include <new>

namespace {

/* Records kept for streams that may still call (newest first), reachable
 * from here for as long as the process lives. Never emptied: only pushed
 * onto, from whichever stream thread retires one. */
std::atomic<NoiseDetector*> retired_records{nullptr};

float* new_floats(int n, bool zeroed) {
    return zeroed ? new (std::nothrow) float[n]() : new (std::nothrow) float[n];
}

/* The buffers and the FFT set-up; false when any of them cannot be had
 * (the caller releases what was made). */
bool noise_setup(NoiseDetector* d) {
    d->history = new_floats(2 * NOISE_BLOCK, true);
    d->threshold_divisor = 1.0f;
    d->base_threshold = 5.0f;
    d->hold_factor = 0.4f;
    d->new_weight = 0.6f;
    d->decay = 0.39999998f;
    d->run_target = 20;
    d->distance_limit = 8.5f;
    d->template_counter = 0;
    d->window = new_floats(NOISE_BLOCK, false);
    d->staging = new_floats(NOISE_BLOCK, false);
    if (d->history == nullptr || d->window == nullptr || d->staging == nullptr) return false;
    for (int n = 0; n < NOISE_BLOCK; ++n)
        d->window[n] = 1.0f;
    ippsWinHann_32f_I(d->window, NOISE_BLOCK);
    d->windowed = new_floats(NOISE_BLOCK, false);
    d->packed = ippsMalloc_32f(NOISE_BLOCK);
    d->spectrum = ippsMalloc_32fc(NOISE_BINS);
    if (d->windowed == nullptr || d->packed == nullptr || d->spectrum == nullptr) return false;

    int spec_size = 0, setup_size = 0, work_size = 0;
    if (ippsFFTGetSize_R_32f(9, ippFftNoScaling, ippAlgHintNone, &spec_size, &setup_size,
                             &work_size) != ippStsNoErr)
        return false;
    d->fft_spec_mem = ippsMalloc_8u(spec_size);
    d->fft_work = ippsMalloc_8u(work_size);
    Ipp8u* setup = setup_size > 0 ? ippsMalloc_8u(setup_size) : nullptr;
    const bool made = d->fft_spec_mem != nullptr && d->fft_work != nullptr &&
                      (setup_size <= 0 || setup != nullptr) &&
                      ippsFFTInit_R_32f(&d->fft_spec, 9, ippFftNoScaling, ippAlgHintNone,
                                        d->fft_spec_mem, setup) == ippStsNoErr;
    ippsFree(setup);
    if (!made) return false;

    d->ring = new_floats(2 * NOISE_WINDOW, true);
    d->ring_pos = 0;
    d->smoothed = new_floats(NOISE_BINS, true);
    d->power = new_floats(NOISE_BINS, false);
    return d->ring != nullptr && d->smoothed != nullptr && d->power != nullptr;
}

void noise_release_buffers(NoiseDetector* d) {
    ippsFree(d->fft_spec_mem);
    ippsFree(d->fft_work);
    ippsFree(d->packed);
    ippsFree(d->spectrum);
    delete[] d->history;
    delete[] d->windowed;
    delete[] d->window;
    delete[] d->ring;
    delete[] d->smoothed;
    delete[] d->power;
    delete[] d->staging;
}

void noise_release(NoiseDetector* d) {
    noise_release_buffers(d);
    delete d;
}

/* Releases the buffers of a detector freed during a stream call and keeps
 * its record, whose feeding flag its caller leaves set. */
void noise_retire(NoiseDetector* d) {
    noise_release_buffers(d);
    d->retired.store(true, std::memory_order_release);
    d->next_retired = retired_records.load(std::memory_order_relaxed);
    while (!retired_records.compare_exchange_weak(d->next_retired, d, std::memory_order_release,
                                                  std::memory_order_relaxed)) {
    }
}

/* Calls the callback with non-zero flags. False when the callback freed the
 * detector: the caller then releases or retires it. */
bool noise_deliver(NoiseDetector* d, int32_t flags) {
    if (flags == 0 || d->callback == nullptr) return true;
    d->in_callback = true;
    d->callback(d, flags);
    d->in_callback = false;
    return !d->free_pending;
}

} // namespace

NoiseDetector* noise_new(noise_cb callback) {
    noise_templates(); // built before any stream thread can read it
    auto* d = new (std::nothrow) NoiseDetector{};
    if (d == nullptr) return nullptr;
    if (!noise_setup(d)) {
        noise_release(d);
        return nullptr;
    }
    d->callback = callback;
    d->saved_level = 0.0002f;
    d->staging_fill = 0;
    d->run_length = 0;
    return d;
}

void noise_free(NoiseDetector* d) {
    // A retired record stays for the stream that may still call with it.
    if (d == nullptr || d->retired.load(std::memory_order_acquire)) return;
    if (d->in_callback) {
        d->free_pending = true;
        return;
    }
    noise_release(d);
}

int32_t noise_process(NoiseDetector* d, const float* samples) {
    if (d == nullptr || samples == nullptr) return 0;
    FeedTurn turn(d->feeding);
    if (!turn.granted()) return 0;
    const int32_t flags = noise_block_step(d, samples);
    if (!noise_deliver(d, flags)) {
        turn.abandon();
        noise_release(d);
    }
    return flags;
}

long noise_cubeb_process(cubeb_stream*, void* user, const void* input, void* output, long frames) {
    if (frames < 1) return frames;
    const size_t bytes = size_t(frames) * sizeof(float);
    if (output != nullptr) {
        if (input == nullptr)
            memset(output, 0, bytes);
        else if (output != input)
            memmove(output, input, bytes);
    }
    auto* d = static_cast<NoiseDetector*>(user);
    if (d == nullptr || input == nullptr) return frames;
    FeedTurn turn(d->feeding);
    if (!turn.granted()) return d->retired.load(std::memory_order_acquire) ? 0 : frames;

    const float* in = static_cast<const float*>(input);
    long left = frames;
    while (left > 0) {
        const long room = NOISE_BLOCK - d->staging_fill;
        const long n = left < room ? left : room;
        memcpy(d->staging + d->staging_fill, in, size_t(n) * sizeof(float));
        d->staging_fill += int32_t(n);
        in += n;
        left -= n;
        if (d->staging_fill == NOISE_BLOCK) {
            d->staging_fill = 0;
            if (!noise_deliver(d, noise_block_step(d, d->staging))) {
                turn.abandon(); // freed by its callback: the rest is not analysed
                noise_retire(d);
                return 0;
            }
        }
    }
    return frames;
}
