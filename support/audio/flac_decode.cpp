/* libFLAC's stream decoder over a memory buffer or a file, collecting the
 * decoded samples interleaved. */
#include "flac_decode.h"

#include <FLAC/stream_decoder.h>
#include <string.h>

namespace {

// Borrowed view of the caller's bytes; pos only grows, by at most size minus pos at each read, so
// it never passes size and the subtraction in read_memory cannot wrap.
struct MemorySource {
    const uint8_t* bytes;
    size_t size;
    size_t pos = 0;
};

// Client data handed to every callback. source stays null for file decoding, where read_memory is
// not registered.
struct Collect {
    DecodedFlac out;
    MemorySource* source = nullptr;
    bool failed = false;
};

FLAC__StreamDecoderReadStatus read_memory(const FLAC__StreamDecoder*, FLAC__byte buffer[],
                                          size_t* bytes, void* client) {
    MemorySource* src = static_cast<Collect*>(client)->source;
    const size_t left = src->size - src->pos;
    if (left == 0) {
        *bytes = 0;
        return FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    }
    // Copies no more than libFLAC asked for and reports the real count back through *bytes. An
    // empty buffer ends the stream on the first call.
    const size_t n = *bytes < left ? *bytes : left;
    memcpy(buffer, src->bytes + src->pos, n);
    src->pos += n;
    *bytes = n;
    return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

FLAC__StreamDecoderWriteStatus write_frame(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                           const FLAC__int32* const buffer[], void* client) {
    auto* c = static_cast<Collect*>(client);
    const uint32_t channels = frame->header.channels;
    // Interleaves frame by frame: a stereo block of 4096 appends 8192 values in the order L0 R0 L1
    // R1 and so on.
    for (uint32_t i = 0; i < frame->header.blocksize; ++i)
        for (uint32_t ch = 0; ch < channels; ++ch)
            c->out.values.push_back(buffer[ch][i]);
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void read_metadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* meta, void* client) {
    // Only the stream information block fills the format fields; every other metadata type is
    // ignored.
    if (meta->type != FLAC__METADATA_TYPE_STREAMINFO) return;
    auto* c = static_cast<Collect*>(client);
    const FLAC__StreamMetadata_StreamInfo& info = meta->data.stream_info;
    c->out.channels = info.channels;
    c->out.sample_rate = info.sample_rate;
    c->out.bits_per_sample = info.bits_per_sample;
    c->out.total_samples = info.total_samples;
    // has_md5 becomes true as soon as any signature byte is non-zero.
    for (FLAC__byte b : info.md5sum)
        c->out.has_md5 = c->out.has_md5 || b != 0;
}

void on_error(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* client) {
    // Only records the error; decoding is not stopped here, and finish turns the flag into a
    // failed result.
    static_cast<Collect*>(client)->failed = true;
}

DecodedFlac finish(FLAC__StreamDecoder* decoder, bool started, Collect& c) {
    // Processing runs only after a successful init, and success also needs the decoder to have
    // reached end of stream. The decoder is finished and deleted in every case.
    bool ok = started && FLAC__stream_decoder_process_until_end_of_stream(decoder);
    ok = ok && FLAC__stream_decoder_get_state(decoder) == FLAC__STREAM_DECODER_END_OF_STREAM;
    FLAC__stream_decoder_finish(decoder);
    FLAC__stream_decoder_delete(decoder);
    // A stream with no stream information block leaves channels at 0 and so counts as failed.
    c.out.ok = ok && !c.failed && c.out.channels > 0;
    return c.out;
}

} // namespace

DecodedFlac flac_decode_memory(const uint8_t* bytes, size_t size) {
    MemorySource src{bytes, size};
    Collect c;
    c.source = &src;
    FLAC__StreamDecoder* decoder = FLAC__stream_decoder_new();
    // The seek, tell, length and eof callbacks are null, so the decoder only reads forward.
    const bool started = FLAC__stream_decoder_init_stream(
                             decoder, read_memory, nullptr, nullptr, nullptr, nullptr, write_frame,
                             read_metadata, on_error, &c) == FLAC__STREAM_DECODER_INIT_STATUS_OK;
    return finish(decoder, started, c);
}

DecodedFlac flac_decode_file(const std::string& path) {
    Collect c;
    FLAC__StreamDecoder* decoder = FLAC__stream_decoder_new();
    const bool started =
        FLAC__stream_decoder_init_file(decoder, path.c_str(), write_frame, read_metadata, on_error,
                                       &c) == FLAC__STREAM_DECODER_INIT_STATUS_OK;
    return finish(decoder, started, c);
}

std::vector<uint8_t> flac_audio_frames(const std::vector<uint8_t>& stream) {
    if (stream.size() < 4 || memcmp(stream.data(), "fLaC", 4) != 0) return {};
    size_t pos = 4;
    for (;;) {
        if (pos + 4 > stream.size()) return {};
        // Each metadata block header has a last-block flag in bit 7 and a 24-bit big-endian
        // length. For example, 0x80 00 00 22 at pos 4 means the last block is 34 bytes long, so
        // the audio starts at 42.
        const bool last = (stream[pos] & 0x80) != 0;
        const size_t len =
            (size_t(stream[pos + 1]) << 16) | (size_t(stream[pos + 2]) << 8) | stream[pos + 3];
        pos += 4 + len;
        // A block that runs past the end makes the stream unparseable, so the result is empty.
        if (pos > stream.size()) return {};
        if (last) return std::vector<uint8_t>(stream.begin() + pos, stream.end());
    }
}
