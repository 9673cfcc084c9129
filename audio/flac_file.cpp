/* flac_encode_file: the shared encoding loop, written through libFLAC's own
 * file handling (which seeks back to complete the stream information). */
#include "flac_api.h"
#include "flac_encode.h"

namespace {

FLAC__StreamEncoderInitStatus flac_init_file(FLAC__StreamEncoder* encoder, void* ctx) {
    return FLAC__stream_encoder_init_file(encoder, static_cast<const char*>(ctx), nullptr, nullptr);
}

} // namespace

int32_t flac_encode_file(const char* path, uint32_t sample_rate, uint32_t channels, uint32_t level,
                         const float* samples, uint64_t count) {
    // libFLAC would take a null path as standard output.
    if (path == nullptr) return FLAC__STREAM_ENCODER_INIT_STATUS_ENCODER_ERROR;
    if (const int32_t bad = flac_check_input(channels, samples, count)) return bad;
    return flac_encode_run(flac_init_file, const_cast<char*>(path), sample_rate, channels, level,
                           samples, count)
        .code;
}
