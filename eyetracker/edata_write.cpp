/* edata writers: each appends one whole element (type code, L, payload) to
 * a buffer. Items of arrays are encoded into a stack block and appended a
 * block at a time. L is 32 bits: payloads are expected below 2^31 bytes,
 * the largest that the readers accept. */
#include "edata.h"

#include <string.h>

namespace {

// Writes v big-endian into the four bytes at p and returns the address just past them, so that
// calls can be chained to lay out a head and its value.
inline uint8_t* be32(uint8_t* p, uint32_t v) {
    p[0] = (uint8_t)(v >> 24);
    p[1] = (uint8_t)(v >> 16);
    p[2] = (uint8_t)(v >> 8);
    p[3] = (uint8_t)v;
    return p + 4;
}

// High word first, so all eight bytes come out big-endian.
inline uint8_t* be64(uint8_t* p, uint64_t v) {
    return be32(be32(p, (uint32_t)(v >> 32)), (uint32_t)v);
}

// The five-byte head alone (type byte, then L); the caller appends exactly L payload bytes after
// it.
void put_head(EdataBuf* buf, EdataType type, uint32_t len) {
    uint8_t head[5] = {(uint8_t)type};
    be32(head + 1, len);
    edata_buf_append(buf, head, sizeof head);
}

// Nine bytes in one append: the type, L = 4, then the value.
void put_scalar32(EdataBuf* buf, EdataType type, uint32_t v) {
    uint8_t e[9] = {(uint8_t)type};
    be32(be32(e + 1, 4), v);
    edata_buf_append(buf, e, sizeof e);
}

// Thirteen bytes: the type, L = 8, then the value.
void put_scalar64(EdataBuf* buf, EdataType type, uint64_t v) {
    uint8_t e[13] = {(uint8_t)type};
    be64(be32(e + 1, 8), v);
    edata_buf_append(buf, e, sizeof e);
}

// Type, L = 4 + n, n, then the n bytes.
void put_counted(EdataBuf* buf, EdataType type, const void* bytes, uint32_t n) {
    uint8_t head[9] = {(uint8_t)type};
    be32(be32(head + 1, 4 + n), n);
    edata_buf_append(buf, head, sizeof head);
    edata_buf_append(buf, bytes, n);
}

// Type, L, count, then each item as encode(item) gives it, `width` bytes apiece.
template <typename T, typename Encode>
void put_array(EdataBuf* buf, EdataType type, const T* items, uint32_t count, unsigned width,
               Encode encode) {
    // The first block also carries the nine-byte head (type, L, count). 504 is a multiple of both
    // widths, so the blocks after it are filled completely.
    uint8_t block[504];
    uint8_t* p = be32(block + 5, count);
    block[0] = (uint8_t)type;
    // L is worked out in 64 bits, then cut to 32. For example, width 8 and count 3 give L = 28.
    be32(block + 1, (uint32_t)(4 + (uint64_t)width * count));
    for (uint32_t i = 0; i < count; i++) {
        // Flushes before an item would run past the block. With width 4 the first flush is 501
        // bytes, since the items start at offset 9.
        if (p + width > block + sizeof block) {
            edata_buf_append(buf, block, (uint64_t)(p - block));
            p = block;
        }
        p = encode(p, items[i]);
    }
    // Appends the last partial block; with count 0 this is the head alone, 9 bytes.
    edata_buf_append(buf, block, (uint64_t)(p - block));
}

} // namespace

void edata_put_mark(EdataBuf* buf, uint32_t word) {
    put_scalar32(buf, EDATA_MARK, word);
}
void edata_put_i32(EdataBuf* buf, int32_t v) {
    // The cast keeps the two's-complement bits, so negative values survive as is.
    put_scalar32(buf, EDATA_I32, (uint32_t)v);
}
void edata_put_u32(EdataBuf* buf, uint32_t v) {
    put_scalar32(buf, EDATA_U32, v);
}
void edata_put_i64(EdataBuf* buf, int64_t v) {
    put_scalar64(buf, EDATA_I64, (uint64_t)v);
}
void edata_put_u64(EdataBuf* buf, uint64_t v) {
    put_scalar64(buf, EDATA_U64, v);
}

void edata_put_f16(EdataBuf* buf, double v) {
    // The f16 code is stored in a 32-bit word.
    put_scalar32(buf, EDATA_F16, (uint32_t)edata_f16_from_double(v));
}

void edata_put_f42(EdataBuf* buf, double v) {
    put_scalar64(buf, EDATA_F42, (uint64_t)edata_f42_from_double(v));
}

void edata_put_str(EdataBuf* buf, const char* text) {
    // The terminating zero byte is not written, so n = strlen.
    put_counted(buf, EDATA_STR, text, (uint32_t)strlen(text));
}

void edata_put_bytes(EdataBuf* buf, const void* bytes, uint32_t n) {
    put_counted(buf, EDATA_BYTES, bytes, n);
}

void edata_put_i32_array(EdataBuf* buf, const int32_t* items, uint32_t count) {
    put_array(buf, EDATA_I32_ARRAY, items, count, 4,
              [](uint8_t* p, int32_t v) { return be32(p, (uint32_t)v); });
}

void edata_put_u32_array(EdataBuf* buf, const uint32_t* items, uint32_t count) {
    put_array(buf, EDATA_U32_ARRAY, items, count, 4,
              [](uint8_t* p, uint32_t v) { return be32(p, v); });
}

void edata_put_f16_array(EdataBuf* buf, const double* items, uint32_t count) {
    put_array(buf, EDATA_F16_ARRAY, items, count, 4,
              [](uint8_t* p, double v) { return be32(p, (uint32_t)edata_f16_from_double(v)); });
}

void edata_put_f42_array(EdataBuf* buf, const double* items, uint32_t count) {
    put_array(buf, EDATA_F42_ARRAY, items, count, 8,
              [](uint8_t* p, double v) { return be64(p, (uint64_t)edata_f42_from_double(v)); });
}

void edata_put_str_array(EdataBuf* buf, const char* const* texts, uint32_t count) {
    // L covers the count word plus a four-byte length and the bytes of each text. For example,
    // "ab" and "" give 4 + 6 + 4 = 14.
    uint64_t len = 4;
    for (uint32_t i = 0; i < count; i++)
        len += 4 + strlen(texts[i]);
    put_head(buf, EDATA_STR_ARRAY, (uint32_t)len);
    edata_buf_put_u32(buf, count);
    for (uint32_t i = 0; i < count; i++) {
        // The length is worked out again here and has to equal the first pass for L to hold.
        uint32_t n = (uint32_t)strlen(texts[i]);
        edata_buf_put_u32(buf, n);
        edata_buf_append(buf, texts[i], n);
    }
}
