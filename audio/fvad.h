/* The WebRTC frame voice detector behind five small calls.
 *
 * An instance decides, for one frame of 16-bit mono samples, whether it
 * holds voice. It starts in mode 0 (least aggressive) at 8000 Hz. The
 * accepted sample rates are 8000, 16000, 32000 and 48000 Hz, and the
 * accepted frames are 10, 20 or 30 ms long at the instance's rate (80, 160
 * or 240 samples at 8000 Hz, and so on); every other rate, length or mode
 * is refused with -1 by this layer itself, before the detector sees it.
 * Higher rates are brought down to 8000 Hz inside the detector.
 *
 * An instance keeps state from frame to frame (its noise and speech
 * models), so one instance serves one stream, on one thread at a time.
 * Internal to the audio subsystem: none of these names leaves libormix. */
#ifndef ORMIX_FVAD_H
#define ORMIX_FVAD_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct Fvad Fvad;

/* A new instance in mode 0 at 8000 Hz, or null when it cannot be made.
 * Release it with fvad_free. */
Fvad* fvad_new(void);

/* Releases the instance; fvad_free(NULL) does nothing. */
void fvad_free(Fvad* inst);

/* Sets the aggressiveness, 0 (least) to 3 (most): 0, or -1 for any other
 * mode (the instance keeps its mode). */
int fvad_set_mode(Fvad* inst, int mode);

/* Sets the sample rate of the frames to come: 0, or -1 for a rate other
 * than 8000, 16000, 32000 or 48000 Hz (the instance keeps its rate). */
int fvad_set_sample_rate(Fvad* inst, int sample_rate);

/* Decides one frame of `length` samples: 1 voice, 0 no voice, -1 when the
 * length is not 10, 20 or 30 ms at the instance's rate (or frame is null). */
int fvad_process(Fvad* inst, const int16_t* frame, size_t length);

#ifdef __cplusplus
}
#endif

#endif
