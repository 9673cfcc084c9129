/* The encoding loop shared by both FLAC encoders: settings, blocks of whole
 * frames, conversion to 16-bit values, finish. */
#include "flac_encode.h"

#include <assert.h>

int32_t flac_sample_from_float(float x) {
    const float v = x * 32768.0f;
    if (v > 32767.0f) return 32767;
    if (v > -32768.0f) return static_cast<int32_t>(v);
    return -32768;
}

int32_t flac_check_input(uint32_t channels, const float* samples, uint64_t count) {
    if (channels == 0 || count % channels != 0)
        return FLAC__STREAM_ENCODER_INIT_STATUS_INVALID_NUMBER_OF_CHANNELS;
    if (samples == nullptr && count > 0) return FLAC__STREAM_ENCODER_INIT_STATUS_ENCODER_ERROR;
    return 0;
}

int32_t flac_settings_refusal(const FLAC__StreamEncoder* encoder) {
    const uint32_t channels = FLAC__stream_encoder_get_channels(encoder);
    const uint32_t bits = FLAC__stream_encoder_get_bits_per_sample(encoder);
    const uint32_t rate = FLAC__stream_encoder_get_sample_rate(encoder);
    const uint32_t blocksize = FLAC__stream_encoder_get_blocksize(encoder);
    if (channels == 0 || channels > FLAC__MAX_CHANNELS)
        return FLAC__STREAM_ENCODER_INIT_STATUS_INVALID_NUMBER_OF_CHANNELS;
    if (bits < FLAC__MIN_BITS_PER_SAMPLE || bits > FLAC__MAX_BITS_PER_SAMPLE)
        return FLAC__STREAM_ENCODER_INIT_STATUS_INVALID_BITS_PER_SAMPLE;
    if (!FLAC__format_sample_rate_is_valid(rate))
        return FLAC__STREAM_ENCODER_INIT_STATUS_INVALID_SAMPLE_RATE;
    if (!FLAC__stream_encoder_get_streamable_subset(encoder)) return 0;
    // The streamable subset: a stream any decoder can join midway, so every
    // frame header must carry its block size and rate by itself.
    const bool subset =
        FLAC__format_blocksize_is_subset(blocksize, rate) &&
        FLAC__format_sample_rate_is_subset(rate) &&
        (bits == 8 || bits == 12 || bits == 16 || bits == 20 || bits == 24 || bits == 32) &&
        FLAC__stream_encoder_get_max_residual_partition_order(encoder) <=
            FLAC__SUBSET_MAX_RICE_PARTITION_ORDER &&
        (rate > 48000 ||
         (blocksize <= FLAC__SUBSET_MAX_BLOCK_SIZE_48000HZ &&
          FLAC__stream_encoder_get_max_lpc_order(encoder) <= FLAC__SUBSET_MAX_LPC_ORDER_48000HZ));
    return subset ? 0 : FLAC__STREAM_ENCODER_INIT_STATUS_NOT_STREAMABLE;
}

namespace {

/* Hands the values [first, first + n) to the encoder as n / channels frames. */
bool flac_encode_block(FLAC__StreamEncoder* encoder, uint32_t channels, const float* samples,
                       uint64_t first, uint32_t n) {
    FLAC__int32 block[FLAC_BLOCK_VALUES];
    for (uint32_t i = 0; i < n; ++i)
        block[i] = flac_sample_from_float(samples[first + i]);
    return FLAC__stream_encoder_process_interleaved(encoder, block, n / channels);
}

} // namespace

FlacRunResult flac_encode_run(FlacInitFn init, void* ctx, uint32_t sample_rate, uint32_t channels,
                              uint32_t level, const float* samples, uint64_t count) {
    FLAC__StreamEncoder* encoder = FLAC__stream_encoder_new();
    if (encoder == nullptr) return {FLAC__STREAM_ENCODER_INIT_STATUS_ENCODER_ERROR, false};
    FLAC__stream_encoder_set_sample_rate(encoder, sample_rate);
    FLAC__stream_encoder_set_channels(encoder, channels);
    FLAC__stream_encoder_set_bits_per_sample(encoder, 16);
    FLAC__stream_encoder_set_compression_level(encoder, level);
    FLAC__stream_encoder_set_total_samples_estimate(encoder, count / channels);

    int32_t status = flac_settings_refusal(encoder);
    if (status == 0) status = init(encoder, ctx);
    if (status != FLAC__STREAM_ENCODER_INIT_STATUS_OK) {
        FLAC__stream_encoder_delete(encoder);
        return {status, false};
    }

    // Initialisation succeeded, so channels is 1..8 and a block holds at
    // least one whole frame.
    const uint32_t per_block = FLAC_BLOCK_VALUES / channels * channels;
    for (uint64_t i = 0; i < count; i += per_block) {
        const uint32_t n = static_cast<uint32_t>(count - i < per_block ? count - i : per_block);
        if (!flac_encode_block(encoder, channels, samples, i, n)) {
            const FLAC__StreamEncoderState state = FLAC__stream_encoder_get_state(encoder);
            // libFLAC only refuses a block after leaving the OK state; were
            // it ever not to, reporting success would hide lost audio.
            assert(state != FLAC__STREAM_ENCODER_OK);
            FLAC__stream_encoder_delete(encoder);
            return {state != FLAC__STREAM_ENCODER_OK
                        ? static_cast<int32_t>(state)
                        : FLAC__STREAM_ENCODER_INIT_STATUS_ENCODER_ERROR,
                    true};
        }
    }

    int32_t code = 0;
    if (!FLAC__stream_encoder_finish(encoder)) code = FLAC__stream_encoder_get_state(encoder);
    FLAC__stream_encoder_delete(encoder);
    return {code, true};
}
