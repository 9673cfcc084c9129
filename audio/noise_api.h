/* The noise detector as the scripts see it.
 *
 * A detector watches a mono stream of 32-bit float samples for two kinds of
 * noise and reports them as flags:
 *   - a band sound: power in DFT bins 40..99 (of a 512-point transform)
 *     staying at 5 times a side level taken from bins 3..39 and 1..76, for
 *     20 frames of 128 samples; its start and its end are reported;
 *   - a pattern: the last 40 frames' spectra (bins 2..24) close to one of
 *     six stored noise templates.
 *
 * The side level is read from the spectrum's mirrored upper half, which
 * holds bins 76 down to 1 again: a tone in bins 40..76 counts in the band
 * and in the side level alike, gives a ratio of about 2 and never starts a
 * band sound. Bins 77..99 do. The thresholds are tuned to this, so it is
 * kept.
 *
 * Feed a detector either through noise_process (blocks of 512 samples) or
 * as the data callback of a cubeb input stream with the detector as the
 * stream's user pointer. Every buffer is made by noise_new: feeding
 * allocates nothing, takes no lock and never waits.
 *
 * Threads: one thread feeds a detector at a time; the callback runs on that
 * thread (the stream's thread, or the caller of noise_process), inside the
 * feeding call. Feeding calls one after another from different threads are
 * fine. A feeding call made while another is feeding the same detector
 * (two streams with one detector, a worker beside a stream, or the
 * callback feeding its own detector) is refused without waiting: it
 * analyses nothing and leaves the detector as it is (noise_process returns
 * 0; noise_cubeb_process still copies to its output and returns frames).
 * Give each source a detector of its own. Different detectors are
 * independent. noise_free must not run on another thread while the
 * detector is being fed: stop the stream first. The callback itself may
 * free its own detector (see noise_cb). */
#ifndef ORMIX_NOISE_API_H
#define ORMIX_NOISE_API_H

#include <stdint.h>

#include "ormix_export.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct NoiseDetector NoiseDetector;
typedef struct cubeb_stream cubeb_stream;

/* Flags of one block, OR-ed. */
#define NOISE_BAND_START 1 /* a sustained band sound began */
#define NOISE_BAND_END 2   /* that band sound ended (both can fall into one block) */
#define NOISE_PATTERN 4    /* the recent spectra match a stored noise template */

/* Called with the detector and a block's flags when they are non-zero, on
 * the feeding thread, inside the feeding call. It may call noise_free on
 * its own detector: the feeding call then analyses none of its samples
 * that are left, calls the callback no more and returns: noise_process
 * the block's flags, noise_cubeb_process 0, so that the audio library
 * stops calling the stream's data callback (see there). The detector
 * keeps the callback given to noise_new and calls it during any feeding
 * call until noise_free: it must stay callable that long. A script keeps
 * a reference to its ctypes callback object for as long; one collected
 * earlier is called all the same, and the process crashes at the next
 * flags. */
typedef void (*noise_cb)(NoiseDetector* detector, int32_t flags);

/* A new detector that reports to callback (null: flags are only returned by
 * noise_process). Null when memory or the FFT set-up cannot be had.
 * Release it with noise_free. */
ORMIX_EXPORT NoiseDetector* noise_new(noise_cb callback);

/* Releases the detector and everything it owns. noise_free(NULL) does
 * nothing. Called from the detector's own callback, it marks the detector
 * freed and returns; the feeding call releases it when the callback
 * returns (during noise_cubeb_process all but a record of about 200 bytes,
 * kept for the stream: see there). Nothing guards a freed handle, as with
 * free(): a second noise_free of the same detector, or any other call with
 * it once freed, is the caller's fault and may crash the process or
 * corrupt memory; so is a stream still feeding it, but for the stream in
 * whose call the callback freed it. */
ORMIX_EXPORT void noise_free(NoiseDetector* detector);

/* Analyses the next 512 samples (exactly 512 are read) as four frames and
 * returns the OR of their flags, after calling the callback with them when
 * they are non-zero. A null detector or samples returns 0. Does not touch
 * the samples staged by noise_cubeb_process. */
ORMIX_EXPORT int32_t noise_process(NoiseDetector* detector, const float* samples);

/* cubeb's data callback: user is the detector, input holds frames mono
 * float samples, output is null or has room for frames of them. Copies the
 * input to a non-null output unchanged, then stages the samples and
 * analyses each complete block of 512 (the callback gets each block's
 * flags); samples that do not complete a block wait for the next call. The
 * stream is not used. Returns frames.
 *   - frames < 1: does nothing;
 *   - a null detector: only copies;
 *   - a null input (an output-only stream): writes zeros to a non-null
 *     output and analyses nothing;
 *   - the callback freed the detector during this call: returns 0 (the
 *     output is written in full all the same, though the library, told 0
 *     frames, need not play it).
 * libcubeb's contract for a return below frames: an input-only stream is
 * stopped; a stream with output takes it as the number of frames written
 * and drains (plays what it holds, then calls the state callback with
 * CUBEB_STATE_DRAINED); the data callback is not called again. Debian
 * 12's libcubeb does not always keep it: its ALSA backend (the one in use
 * without a sound server) goes on calling an input or duplex stream
 * whatever the return. Such a call still passes the freed detector: it
 * finds the record that noise_free left for the stream, copies the input
 * as always, analyses nothing and returns 0 again. Either way the script
 * then stops and destroys the stream as usual, outside the data callback;
 * its state callback gets the freed detector as user pointer and must not
 * pass it on. */
ORMIX_EXPORT long noise_cubeb_process(cubeb_stream* stream, void* user, const void* input,
                                      void* output, long frames);

#ifdef __cplusplus
}
#endif

#endif
