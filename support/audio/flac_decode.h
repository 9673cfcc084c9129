/* Decodes a FLAC stream with libFLAC's own decoder, for the encoder tests
 * and the benchmark's check. */
#ifndef ORMIX_TEST_FLAC_DECODE_H
#define ORMIX_TEST_FLAC_DECODE_H

#include <stdint.h>

#include <string>
#include <vector>

struct DecodedFlac {
    bool ok = false;       /* the decoder read the whole stream without error */
    uint32_t channels = 0; /* from the stream information block */
    uint32_t sample_rate = 0;
    uint32_t bits_per_sample = 0;
    uint64_t total_samples = 0;  /* per channel, as the stream information block says */
    bool has_md5 = false;        /* the block's MD5 signature is not all zeros */
    std::vector<int32_t> values; /* decoded samples, interleaved */
};

DecodedFlac flac_decode_memory(const uint8_t* bytes, size_t size);
DecodedFlac flac_decode_file(const std::string& path);

/* The bytes after the metadata blocks (the audio frames), empty when the
 * stream does not parse. */
std::vector<uint8_t> flac_audio_frames(const std::vector<uint8_t>& stream);

#endif
