/* The growable byte buffer that collects flac_encode_buffer's stream.
 *
 * The sink grows with realloc, doubling, and never throws: a growth that
 * fails (no memory, a size that would overflow, or more than `limit` bytes)
 * makes the write callback report a fatal error, which libFLAC turns into
 * the encoder state FLAC__STREAM_ENCODER_CLIENT_ERROR (5). The sink owns its
 * bytes and frees them when it goes out of scope. */
#ifndef ORMIX_FLAC_SINK_H
#define ORMIX_FLAC_SINK_H

#include <FLAC/stream_encoder.h>
#include <stddef.h>
#include <stdint.h>

struct FlacSink {
    uint8_t* data = nullptr;
    size_t size = 0;         /* bytes written */
    size_t capacity = 0;     /* bytes allocated */
    size_t limit = SIZE_MAX; /* growth beyond this many bytes fails; lowered by tests */

    FlacSink() = default;
    FlacSink(const FlacSink&) = delete;
    FlacSink& operator=(const FlacSink&) = delete;
    ~FlacSink();
};

/* Appends n bytes; false (and the sink unchanged) when it cannot grow. */
bool flac_sink_append(FlacSink* sink, const uint8_t* bytes, size_t n);

extern "C" {
/* libFLAC's write callback for flac_encode_buffer: appends the bytes to the
 * FlacSink given as client data. The sample count and frame number are not
 * used. Returns FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR when the sink
 * cannot grow. Runs on the encoding thread, inside libFLAC. */
FLAC__StreamEncoderWriteStatus flac_buffer_write(const FLAC__StreamEncoder* encoder,
                                                 const FLAC__byte buffer[], size_t bytes,
                                                 uint32_t samples, uint32_t current_frame,
                                                 void* client_data);
}

/* flac_encode_buffer with its two allocations made explicit: the stream
 * goes into `sink` (which the caller owns), and on success the sink's block
 * is trimmed to the stream's size by `resize_result` (realloc-compatible:
 * the caller of flac_encode_buffer releases the result with free) and
 * handed over, leaving the sink empty. A null from `resize_result` gives 8
 * and leaves the block with the sink. Same checks, results and out-values
 * as flac_encode_buffer. */
int32_t flac_encode_to_sink(FlacSink* sink, void* (*resize_result)(void*, size_t), uint8_t** out,
                            uint64_t* out_len, uint32_t sample_rate, uint32_t channels,
                            uint32_t level, const float* samples, uint64_t count);

#endif
