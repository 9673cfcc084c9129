/* flac_encode_buffer and its sink: the stream is collected in a growable
 * malloc block, which is trimmed to the stream's size and handed to the
 * caller. */
#include "flac_api.h"
#include "flac_encode.h"
#include "flac_sink.h"

#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>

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
        // Fresh pages are faulted in one call rather than one trap per page
        // as the stream is written (a large stream has thousands of them).
        // Nothing changes for a kernel without this advice.
        if (grown - sink->capacity >= (size_t(1) << 20)) {
            const uintptr_t page = 4096;
            const uintptr_t from = (uintptr_t(moved) + sink->capacity + page - 1) & ~(page - 1);
            const uintptr_t to = (uintptr_t(moved) + grown) & ~(page - 1);
            if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
        }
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

int32_t flac_encode_to_sink(FlacSink* sink, void* (*resize_result)(void*, size_t), uint8_t** out,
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
    // The sink's block becomes the caller's buffer, trimmed to the stream's
    // exact size: no second copy of the stream, and no second set of fresh
    // pages to fault in. A finished stream is never empty (it starts with
    // "fLaC").
    auto* result = static_cast<uint8_t*>(resize_result(sink->data, sink->size));
    if (result == nullptr) return FLAC__STREAM_ENCODER_MEMORY_ALLOCATION_ERROR;
    sink->data = nullptr;
    *out = result;
    *out_len = sink->size;
    sink->size = sink->capacity = 0;
    return 0;
}

int32_t flac_encode_buffer(uint8_t** out, uint64_t* out_len, uint32_t sample_rate,
                           uint32_t channels, uint32_t level, const float* samples,
                           uint64_t count) {
    FlacSink sink;
    return flac_encode_to_sink(&sink, realloc, out, out_len, sample_rate, channels, level, samples,
                               count);
}
