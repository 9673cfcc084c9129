// Fuzz target: the text detector as a script calls it. The input is
//
//   byte 0   width - 1   (1..256 pixels)
//   byte 1   height - 1  (1..256 pixels)
//   byte 2   bit 0 set: a full 144-byte parameter block follows, taken as
//            raw bytes (any integer, any double, NaN and infinities
//            included); clear: the defaults (a null block)
//   then     the pixels, rows padded to 4 bytes as the detector reads
//            them; missing bytes are 0, extra bytes are ignored.
//
// The pixel buffer is allocated to exactly the rows the detector may read,
// so the sanitizer sees any read past it. Every result must be an array of
// 16-byte rectangles that lie inside the image, read through swt_len and
// swt_get and released with swt_free; the caller's block must come back
// unchanged.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "swt.h"

namespace {

void check(const img_array* result, int32_t width, int32_t height) {
    if (!result || result->elem_size != int32_t(sizeof(img_rect)) || result->count < 0 ||
        result->count > result->capacity || swt_len(result) != result->count)
        abort();
    for (int32_t i = 0; i < result->count; ++i) {
        const img_rect* r = swt_get(result, i);
        if (!r || r->x < 0 || r->y < 0 || r->width <= 0 || r->height <= 0 ||
            r->x > width - r->width || r->y > height - r->height)
            abort();
    }
    if (swt_get(result, result->count) || swt_get(result, -1)) abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const int32_t width = data[0] + 1, height = data[1] + 1;
    const bool has_block = data[2] & 1;
    size_t at = 3;
    swt_config block;
    if (has_block) {
        if (size - at < sizeof block) return 0;
        memcpy(&block, data + at, sizeof block);
        at += sizeof block;
    }
    const size_t step = size_t(width + 3) & ~size_t(3);
    std::vector<uint8_t> pixels(step * size_t(height));
    memcpy(pixels.data(), data + at, std::min(pixels.size(), size - at));

    img_array* result = swt_detect(pixels.data(), width, height, has_block ? &block : nullptr);
    check(result, width, height);
    if (has_block && memcmp(&block, data + 3, sizeof block) != 0) abort();
    swt_free(result);
    return 0;
}
