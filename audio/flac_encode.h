/* The encoding loop that both FLAC encoders share.
 *
 * flac_encode_run creates a libFLAC stream encoder, applies the settings
 * (sample rate, channels, 16 bits per sample, compression level, total
 * samples estimate), lets the caller initialise it for its destination,
 * feeds the samples in blocks of whole frames (at most 512 values) and
 * finishes. The block is converted on the stack: nothing is allocated
 * besides libFLAC's own encoder. */
#ifndef ORMIX_FLAC_ENCODE_H
#define ORMIX_FLAC_ENCODE_H

#include <FLAC/stream_encoder.h>
#include <stdint.h>

/* Values handed to libFLAC per block at most; a block holds whole frames. */
constexpr uint32_t FLAC_BLOCK_VALUES = 512;

/* One sample on the 16-bit scale: x * 32768 in single precision, clamped
 * above at 32767, truncated toward zero above -32768, else -32768 (NaN
 * included). */
int32_t flac_sample_from_float(float x);

/* The checks both encoders make before any encoder exists: 4 for channels 0
 * or a count that is not a multiple of channels, 1 for null samples with
 * count > 0, else 0. */
int32_t flac_check_input(uint32_t channels, const float* samples, uint64_t count);

/* What libFLAC's initialisation would refuse in the settings applied to
 * `encoder` (channels, bits per sample, sample rate, and the block size,
 * prediction order and partition order its compression level chose,
 * against the streamable subset it keeps to), as the status it would give;
 * 0 when it accepts them. libFLAC opens (and truncates) the file before it
 * checks, so the file encoder asks this first. */
int32_t flac_settings_refusal(const FLAC__StreamEncoder* encoder);

/* Initialises the encoder for its destination; ctx is the caller's. */
typedef FLAC__StreamEncoderInitStatus (*FlacInitFn)(FLAC__StreamEncoder* encoder, void* ctx);

struct FlacRunResult {
    int32_t code;     /* 0, an initialisation status or an encoder state */
    bool initialised; /* false: code is the initialisation status (or the encoder could not be made)
                       */
};

/* Encodes count interleaved values (a multiple of channels, see
 * flac_check_input) and deletes the encoder before returning. Settings
 * that flac_settings_refusal refuses give its status before `init` runs. A refused
 * block gives the encoder's state; a failed finish gives the state after
 * it. */
FlacRunResult flac_encode_run(FlacInitFn init, void* ctx, uint32_t sample_rate, uint32_t channels,
                              uint32_t level, const float* samples, uint64_t count);

#endif
