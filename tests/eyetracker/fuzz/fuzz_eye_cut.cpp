// Fuzz target: any bytes as what the eye tracker's IN endpoint delivers,
// fed to the cutter in transfers whose sizes the input picks. Every message
// handed out must be well formed, a stream error must leave nothing
// buffered, and without stream errors the messages must not depend on
// where the transfers were cut.
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "eye_wire.h"

namespace {

struct Got {
    std::vector<EyeMessageHeader> headers;
    std::vector<uint64_t> sizes;
};

int sink(void* ctx, const EyeMessageHeader* h, EdataBuf* payload) {
    Got* got = static_cast<Got*>(ctx);
    uint64_t n = *payload ? (*payload)->available : 0;
    if (h->length == 1 || h->length > EYE_MESSAGE_MAX) abort();
    if (h->length == 0 ? *payload != nullptr : n != h->length - 2u) abort();
    got->headers.push_back(*h);
    got->sizes.push_back(n);
    edata_buf_free(payload);
    return 0;
}

// Feeds the stream in pieces; returns whether a stream error occurred.
bool feed(const uint8_t* data, size_t size, const std::vector<size_t>& pieces, Got* got) {
    EyeCutter cutter;
    memset(&cutter, 0, sizeof cutter);
    bool error = false;
    size_t at = 0;
    for (size_t i = 0; i <= pieces.size() && at <= size; i++) {
        size_t n = i < pieces.size() ? pieces[i] : size - at;
        if (n > size - at) n = size - at;
        if (eye_cut(&cutter, data + at, n, 0, sink, got) == EYE_CUT_STREAM_ERROR) {
            error = true;
            if (cutter.raw || cutter.message || cutter.header_valid || cutter.packet_open) abort();
        }
        at += n;
    }
    eye_cutter_reset(&cutter);
    return error;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // First byte: how many transfer sizes follow (one byte each, 1 to 256).
    size_t count = data[0] % 16;
    if (size < 1 + count) return 0;
    std::vector<size_t> pieces;
    for (size_t i = 0; i < count; i++)
        pieces.push_back(size_t(data[1 + i]) + 1);
    const uint8_t* stream = data + 1 + count;
    size_t n = size - 1 - count;

    Got whole, split;
    bool whole_error = feed(stream, n, {}, &whole);
    bool split_error = feed(stream, n, pieces, &split);
    if (!whole_error && !split_error) {
        if (whole.sizes != split.sizes) abort();
        for (size_t i = 0; i < whole.headers.size(); i++)
            if (memcmp(&whole.headers[i], &split.headers[i], sizeof(EyeMessageHeader)) != 0)
                abort();
    }
    return 0;
}
