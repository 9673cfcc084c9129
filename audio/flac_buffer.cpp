/* flac_encode_buffer and its sink: the stream is collected in a growable
 * buffer and copied into one exact-size malloc block for the caller. */
#include "flac_api.h"
#include "flac_encode.h"
#include "flac_sink.h"

#include <stdlib.h>
#include <string.h>

FlacSink::~FlacSink() {
    free(data);
}

bool flac_sink_append(FlacSink* sink, const uint8_t* bytes, size_t n) {
    if (n == 0) return true;
    if (n > sink->limit || sink->size > sink->limit - n) return false;
    const size_t need = sink->size + n;
    if (need > sink->capacity) {
        size_t grown = sink->capacity < 4096 ? 4096 : sink->capacity;
        while (grown < need)
            grown = grown > SIZE_MAX / 2 ? need : grown * 2;
        if (grown > sink->limit) grown = sink->limit;
        void* moved = realloc(sink->data, grown);
        if (moved == nullptr) return false;
        sink->data = static_cast<uint8_t*>(moved);
        sink->capacity = grown;
    }
    memcpy(sink->data + sink->size, bytes, n);
    sink->size = need;
    return true;
}

FLAC__StreamEncoderWriteStatus flac_buffer_write(const FLAC__StreamEncoder*,
                                                 const FLAC__byte buffer[], size_t bytes, uint32_t,
                                                 uint32_t, void* client_data) {
    return flac_sink_append(static_cast<FlacSink*>(client_data), buffer, bytes)
               ? FLAC__STREAM_ENCODER_WRITE_STATUS_OK
               : FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
}

namespace {

FLAC__StreamEncoderInitStatus flac_init_sink(FLAC__StreamEncoder* encoder, void* ctx) {
    return FLAC__stream_encoder_init_stream(encoder, flac_buffer_write, nullptr, nullptr, nullptr,
                                            ctx);
}

} // namespace

int32_t flac_encode_to_sink(FlacSink* sink, void* (*alloc_result)(size_t), uint8_t** out,
                            uint64_t* out_len, uint32_t sample_rate, uint32_t channels,
                            uint32_t level, const float* samples, uint64_t count) {
    if (out == nullptr || out_len == nullptr) return FLAC__STREAM_ENCODER_INIT_STATUS_ENCODER_ERROR;
    if (const int32_t bad = flac_check_input(channels, samples, count)) return bad;
    const FlacRunResult run =
        flac_encode_run(flac_init_sink, sink, sample_rate, channels, level, samples, count);
    if (!run.initialised) return run.code;
    *out = nullptr;
    *out_len = 0;
    if (run.code != 0) return run.code;
    // A finished stream is never empty (it starts with "fLaC").
    auto* copy = static_cast<uint8_t*>(alloc_result(sink->size));
    if (copy == nullptr) return FLAC__STREAM_ENCODER_MEMORY_ALLOCATION_ERROR;
    memcpy(copy, sink->data, sink->size);
    *out = copy;
    *out_len = sink->size;
    return 0;
}

int32_t flac_encode_buffer(uint8_t** out, uint64_t* out_len, uint32_t sample_rate,
                           uint32_t channels, uint32_t level, const float* samples,
                           uint64_t count) {
    FlacSink sink;
    return flac_encode_to_sink(&sink, malloc, out, out_len, sample_rate, channels, level, samples,
                               count);
}
