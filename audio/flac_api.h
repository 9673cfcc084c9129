/* The FLAC encoders as the scripts see them.
 *
 * Both turn float samples on the scale -1.0..1.0 into a 16-bit FLAC stream:
 * flac_encode_file writes it to a file, flac_encode_buffer to a new memory
 * buffer. Samples are converted by v = x * 32768 (single precision): values
 * above 32767 give 32767, values above -32768 are truncated toward zero,
 * everything else (NaN included) gives -32768.
 *
 * samples holds count interleaved values: count / channels frames of one
 * value per channel. Mono is the plain case of count samples.
 *
 * Result codes: 0 on success; otherwise a libFLAC initialisation status
 * (FLAC__STREAM_ENCODER_INIT_STATUS_*) when the encoder cannot start, or a
 * libFLAC encoder state (FLAC__STREAM_ENCODER_*) when encoding or finishing
 * fails. The two kinds share their numbers and are not told apart.
 *
 * Refused before anything is written, the file variant's path included
 * (neither created nor touched):
 *   1   a null path, a null samples pointer with count > 0, or a null
 *       out / out_len;
 *   4   channels 0 or above 8, or a count that is not a multiple of
 *       channels;
 *   6   sample rate 0 or above 1,048,575 Hz;
 *   11  a sample rate outside the streamable subset libFLAC keeps to:
 *       from 65,536 Hz on, one that is not a multiple of 10, and every
 *       rate above 655,350 Hz.
 * These are the codes libFLAC's initialisation gives for the same
 * settings. Samples are always 16 bits, and every level (0 to 8; levels
 * above 8 count as 8) stays within the subset's limits on block size and
 * prediction order, so neither the bits nor the level adds a refusal.
 *
 * The output is made by libFLAC 1.4: its bytes (vendor string, encoder
 * analysis) differ from older releases, the decoded samples do not.
 *
 * Both run on the caller's thread and share no state: several may run at
 * once on different threads. Nothing is printed. */
#ifndef ORMIX_FLAC_API_H
#define ORMIX_FLAC_API_H

#include <stdint.h>

#include "ormix_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Encodes to the file at path (created or truncated). A path that cannot be
 * opened gives 1 and creates nothing. The stream information block is
 * completed after encoding (total samples and MD5 included).
 *
 * The path is opened only once the settings have passed the checks above;
 * from then on its earlier content is gone. A failure after that (a write
 * that fails, such as a full disk, or memory) leaves at the path what was
 * written before it: a cut-off stream whose stream information was never
 * completed (the total is still the estimate, no MD5). The file is not
 * removed. */
ORMIX_EXPORT int32_t flac_encode_file(const char* path, uint32_t sample_rate, uint32_t channels,
                                      uint32_t level, const float* samples, uint64_t count);

/* Encodes to memory. On success *out is a buffer of *out_len bytes
 * allocated with malloc: release it with the re-exported free (the C
 * library's: libormix defines no free of its own, but a lookup by name on
 * its handle, such as ctypes.CDLL(None).free in the scripts, finds the C
 * library it loads; a C program calls its own free). When the
 * encoder cannot start (or a check above fails) *out and *out_len are left
 * as they were; any later failure sets them to null and 0, and 8 means the
 * result buffer could not be allocated.
 *
 * The stream is written front to back with no way back to its start, so
 * its stream information block keeps the estimate count / channels as the
 * total but has no MD5 signature and no frame sizes (decoders accept
 * this). */
ORMIX_EXPORT int32_t flac_encode_buffer(uint8_t** out, uint64_t* out_len, uint32_t sample_rate,
                                        uint32_t channels, uint32_t level, const float* samples,
                                        uint64_t count);

#ifdef __cplusplus
}
#endif

#endif
