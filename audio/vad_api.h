/* The voice-activity detector as the scripts reach it.
 *
 * A detector turns the mono float samples of an audio input stream into
 * utterances. The scripts create one with om_vad_new, open an input stream
 * (mono, 32-bit float) through the re-exported cubeb_* functions and pass
 * om_vad_cubeb_process as the stream's data callback with the detector as
 * its user pointer. Each finished utterance is handed to the utterance
 * callback on the detector's own delivery thread. Samples from a file are
 * fed the same way: call om_vad_cubeb_process with a null stream and output
 * (examples/voice_commands does).
 *
 * Re-exported means: the cubeb_* functions are libcubeb's. libormix is
 * linked with libcubeb.so.0 and defines none of them, but a lookup by name
 * on libormix's handle (dlsym, or ctypes.CDLL(None) in the scripts, whose
 * process has libormix loaded) also searches the libraries it loaded and
 * finds them there. A C program that calls them links libcubeb itself
 * (-lcubeb), beside libormix.
 *
 * Cuts the stream into 30 ms frames; the WebRTC frame detector picks out
 * voiced frames, a small recurrent network scores them against the
 * threshold, and a run of quiet frames ends the utterance. An utterance
 * lasts at most 4000 frames (120 s): it ends there as if silence had come.
 *
 * Settings to start from (those the detector's tests use on spoken
 * phrases): mode 2, preroll 0.3, silence 0.5, min_voice 0.1, cooldown 0.3,
 * threshold 0.5, and the stream's own rate.
 *
 * What an utterance holds: contiguous audio of the stream, a whole number
 * of frames: up to `preroll` of the audio before the first voiced frame,
 * the speech, and the `silence` of quiet frames that ended it. It carries
 * no position or time: a script that needs to know when it was spoken
 * counts the samples it has fed (or the stream has delivered). The
 * utterance ends with the frame that completed the silence, so when the
 * callback comes it ended at about the count fed so far; it started `count`
 * samples before that. */
#ifndef ORMIX_VAD_API_H
#define ORMIX_VAD_API_H

#include <stddef.h>
#include <stdint.h>

#include <cubeb/cubeb.h>

#include "ormix_export.h"

#ifdef __cplusplus
class Vad;
extern "C" {
#else
typedef struct Vad Vad;
#endif

/* The detector's configuration; read only during the call that receives
 * it. Durations are whole 30 ms frames after truncation; negative and NaN
 * durations count 0 frames, very long ones 2^32 - 1 frames.
 *
 * While listening, the WebRTC detector (mode: 0 lets most frames count as
 * voiced, 3 fewest) sorts frames into voiced and unvoiced; the last
 * `preroll` of unvoiced ones are kept, and an unvoiced frame discards the
 * voiced ones gathered so far. Once `min_voice` of voiced frames are
 * gathered in a row, the network scores them: when the highest probability
 * reaches `threshold` (and the newest frame is not quiet) an utterance has
 * begun; when some frame is above the quiet level (5 % of threshold, at
 * least 0.01) the detector checks further frames one by one, starting the
 * utterance at the first above threshold and giving up after `silence` of
 * quiet ones. A begun utterance ends after `silence` of quiet frames in a
 * row (shorter pauses stay inside it); then `cooldown` of audio is dropped
 * unheard before listening starts again. */
typedef struct om_vad_config {
    int32_t sample_rate; /* Hz: 8000, 16000, 32000 or 48000 */
    int32_t mode;        /* WebRTC detector aggressiveness, 0 to 3 */
    double preroll;      /* s of unvoiced audio kept to lead an utterance */
    double silence;      /* s of quiet frames that end an utterance */
    double min_voice;    /* s of voiced frames gathered before scoring */
    double cooldown;     /* s dropped after an utterance (at least a frame) */
    double threshold;    /* voice probability, 0.0 to 1.0 */
    uint8_t debug;       /* non-zero: digits and markers on standard output */
} om_vad_config;

#ifdef __cplusplus
static_assert(offsetof(om_vad_config, sample_rate) == 0, "om_vad_config layout");
static_assert(offsetof(om_vad_config, mode) == 4, "om_vad_config layout");
static_assert(offsetof(om_vad_config, preroll) == 8, "om_vad_config layout");
static_assert(offsetof(om_vad_config, silence) == 16, "om_vad_config layout");
static_assert(offsetof(om_vad_config, min_voice) == 24, "om_vad_config layout");
static_assert(offsetof(om_vad_config, cooldown) == 32, "om_vad_config layout");
static_assert(offsetof(om_vad_config, threshold) == 40, "om_vad_config layout");
static_assert(offsetof(om_vad_config, debug) == 48, "om_vad_config layout");
static_assert(sizeof(om_vad_config) == 56, "om_vad_config layout");
#endif

/* A finished utterance: `count` float samples (a multiple of the frame
 * length), valid only until the callback returns. Called on the detector's
 * delivery thread, one utterance at a time, in the order they ended, with
 * no lock held. It may call om_vad_free on its own detector.
 *
 * The detector keeps the callback given to om_vad_new and may call it at
 * any moment until om_vad_free has returned: it must stay callable that
 * long (for a detector never freed, until the process ends). A script
 * keeps a reference to its ctypes callback object for as long; one
 * collected earlier is called all the same, and the process crashes at
 * the next utterance. */
typedef void (*om_vad_utterance_cb)(Vad* vad, const float* samples, int64_t count);

/* Creates a detector, running and listening.
 *  0  success: *out is the detector; release it with om_vad_free.
 * -1  `mode` is not 0 to 3.
 * -2  `sample_rate` is not one of the four rates, `threshold` is outside
 *     [0.0, 1.0] or NaN, or `out` or `cfg` is null.
 * -3  memory or the delivery thread could not be had.
 * On any error *out (when `out` is given) is null and nothing remains.
 * A null `cb` is accepted: the utterances are then dropped. */
ORMIX_EXPORT int32_t om_vad_new(Vad** out, const om_vad_config* cfg, om_vad_utterance_cb cb);

/* Re-applies the four durations, the threshold and the debug flag; the
 * rate and mode are ignored, the detector's state is left as it is. A
 * threshold above 1.0 acts as 1.0; a NaN threshold keeps the old one.
 * Takes no lock and never waits: the fields change one by one, each
 * atomically. A null `vad` or `cfg` does nothing. */
ORMIX_EXPORT void om_vad_set_config(Vad* vad, const om_vad_config* cfg);

/* Stops the delivery thread and destroys the detector; utterances still
 * queued are dropped. Waits for a callback that is running. Called from the
 * detector's own utterance callback, it marks the detector stopped and
 * returns; the delivery thread destroys it when the callback returns.
 * om_vad_free(NULL) does nothing.
 *
 * Whatever feeds the detector must have stopped first: the stream's
 * cubeb_stream_stop has returned (or a thread feeding it samples has made
 * its last call) before om_vad_free is called or, when it is called from
 * the utterance callback, before that callback returns, since the detector
 * goes then. The callback may stop the stream itself, before or after
 * om_vad_free: it runs on the delivery thread, not inside the stream's
 * data callback, where libcubeb allows no call of its own. A stream
 * stopped only after the callback has returned may feed a freed
 * detector.
 *
 * Nothing guards a freed handle, as with free(): a second om_vad_free of
 * the same detector, or any call with it once freed (a stream still
 * feeding it included), is the caller's fault and may crash the process
 * or corrupt memory.
 *
 * At process exit the detectors still alive are only told to stop (their
 * threads may sit in a callback that waits for a thread that is gone):
 * nothing is delivered, joined or freed once exit has begun, and
 * om_vad_free called then only stops. */
ORMIX_EXPORT void om_vad_free(Vad* vad);

/* The stream's data callback: `user` is the detector, `input` holds
 * `nframes` mono float samples. Zeroes `nframes` floats of `output` when it
 * is given (a duplex stream plays silence); a null `input` or `user` feeds
 * nothing. Returns `nframes`. Runs on the stream's thread; allocates
 * nothing once warm.
 *
 * One feeder per detector: the samples of one stream (or of one thread
 * that feeds a file) make one timeline, and only one thread may be feeding
 * a detector at a time. Calls from different threads one after another are
 * fine (a stream restarted on a new thread). A call made while another is
 * feeding the same detector (two streams opened with one detector, a
 * worker feeding a file while a stream runs) is refused: it zeroes
 * `output` and returns `nframes` as always, but its samples are dropped
 * and the detector is left as the other call leaves it. It does not wait
 * for the other call, so no feeder holds up a stream's thread; give each
 * source a detector of its own. */
ORMIX_EXPORT long om_vad_cubeb_process(cubeb_stream* stream, void* user, const void* input,
                                       void* output, long nframes);

#ifdef __cplusplus
}
#endif

#endif
