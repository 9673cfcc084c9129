/* edata readers: the typed readers, which consume one element of the type
 * they expect, and edata_next, which consumes whatever comes next into the
 * calling thread's value slot.
 *
 * Every count and length is checked against the bytes available before
 * anything is allocated, so a short or hostile payload costs at most one
 * allocation the size of what it really holds. Arrays are read in one piece
 * into their final storage and converted in place. */
#include "edata.h"

#include <stdlib.h>
#include <string.h>

namespace {

thread_local EdataValue value_slot;

uint64_t available(const EdataBuf* buf) {
    return buf && *buf ? (*buf)->available : 0;
}

inline uint32_t be32(const uint8_t* p) {
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

inline uint64_t be64(const uint8_t* p) {
    return (uint64_t)be32(p) << 32 | be32(p + 4);
}

// Enough bytes for the reader, then the reader's own type code.
int take_type(EdataBuf* buf, EdataType type, uint64_t need) {
    if (available(buf) < need) return -1;
    return edata_buf_get_u8(buf) == type ? 0 : -1;
}

int get_scalar(EdataBuf* buf, EdataType type, uint32_t width, uint64_t* raw) {
    if (take_type(buf, type, 5 + width) || edata_buf_get_u32(buf) != width) return -1;
    *raw = width == 4 ? edata_buf_get_u32(buf) : edata_buf_get_u64(buf);
    return 0;
}

// Type code, L and the inner count n of types 20 to 26. Both L and n must
// fit a signed 32-bit count, and n items of item_size bytes must be there.
int get_counted(EdataBuf* buf, EdataType type, uint32_t item_size, uint32_t* n, int32_t* count) {
    if (take_type(buf, type, 9)) return -1;
    uint32_t len = edata_buf_get_u32(buf);
    *n = edata_buf_get_u32(buf);
    bool fits = len <= INT32_MAX && *n <= INT32_MAX;
    if (count) *count = fits ? (int32_t)*n : 0;
    if (!fits || (uint64_t)*n * item_size > available(buf)) return -1;
    return 0;
}

// Reads a numeric array of n items, each `in` bytes on the wire and `out`
// bytes in memory, and converts each with decode(item's bytes).
template <typename T, typename Decode>
int get_array(EdataBuf* buf, EdataType type, unsigned in, T** items, int32_t* count,
              Decode decode) {
    uint32_t n;
    if (get_counted(buf, type, in, &n, count)) return -1;
    T* out = (T*)calloc(n ? n : 1, sizeof(T));
    if (!out) return -1;
    // The wire bytes go to the end of the storage; item i is decoded from
    // there before the item written over it is needed (sizeof(T) >= in).
    uint8_t* wire = (uint8_t*)out + (sizeof(T) - in) * n;
    edata_buf_read(buf, wire, (uint64_t)in * n);
    for (uint32_t i = 0; i < n; i++)
        out[i] = decode(wire + (uint64_t)in * i);
    *items = out;
    return 0;
}

} // namespace

int edata_get_mark(EdataBuf* buf, uint32_t* word) {
    uint64_t raw;
    if (get_scalar(buf, EDATA_MARK, 4, &raw)) return -1;
    *word = (uint32_t)raw;
    return 0;
}

int edata_get_i32(EdataBuf* buf, int32_t* v) {
    uint64_t raw;
    if (get_scalar(buf, EDATA_I32, 4, &raw)) return -1;
    *v = (int32_t)(uint32_t)raw;
    return 0;
}

int edata_get_u32(EdataBuf* buf, uint32_t* v) {
    uint64_t raw;
    if (get_scalar(buf, EDATA_U32, 4, &raw)) return -1;
    *v = (uint32_t)raw;
    return 0;
}

int edata_get_f16(EdataBuf* buf, double* v) {
    uint64_t raw;
    if (get_scalar(buf, EDATA_F16, 4, &raw)) return -1;
    *v = edata_f16_to_double((int32_t)(uint32_t)raw);
    return 0;
}

int edata_get_i64(EdataBuf* buf, int64_t* v) {
    uint64_t raw;
    if (get_scalar(buf, EDATA_I64, 8, &raw)) return -1;
    *v = (int64_t)raw;
    return 0;
}

int edata_get_u64(EdataBuf* buf, uint64_t* v) {
    return get_scalar(buf, EDATA_U64, 8, v);
}

int edata_get_f42(EdataBuf* buf, double* v) {
    uint64_t raw;
    if (get_scalar(buf, EDATA_F42, 8, &raw)) return -1;
    *v = edata_f42_to_double((int64_t)raw);
    return 0;
}

int edata_get_str(EdataBuf* buf, char** text) {
    uint32_t n;
    if (get_counted(buf, EDATA_STR, 1, &n, nullptr)) return -1;
    char* s = (char*)calloc((size_t)n + 1, 1);
    if (!s) return -1;
    edata_buf_read(buf, s, n);
    *text = s;
    return 0;
}

int edata_get_bytes(EdataBuf* buf, uint8_t** bytes, int32_t* n_out) {
    uint32_t n;
    if (get_counted(buf, EDATA_BYTES, 1, &n, n_out)) return -1;
    uint8_t* b = (uint8_t*)calloc(n ? n : 1, 1);
    if (!b) return -1;
    edata_buf_read(buf, b, n);
    *bytes = b;
    return 0;
}

int edata_get_i32_array(EdataBuf* buf, int32_t** items, int32_t* count) {
    return get_array(buf, EDATA_I32_ARRAY, 4, items, count,
                     [](const uint8_t* p) { return (int32_t)be32(p); });
}

int edata_get_u32_array(EdataBuf* buf, uint32_t** items, int32_t* count) {
    return get_array(buf, EDATA_U32_ARRAY, 4, items, count,
                     [](const uint8_t* p) { return be32(p); });
}

int edata_get_f16_array(EdataBuf* buf, double** items, int32_t* count) {
    return get_array(buf, EDATA_F16_ARRAY, 4, items, count,
                     [](const uint8_t* p) { return edata_f16_to_double((int32_t)be32(p)); });
}

int edata_get_f42_array(EdataBuf* buf, double** items, int32_t* count) {
    return get_array(buf, EDATA_F42_ARRAY, 8, items, count,
                     [](const uint8_t* p) { return edata_f42_to_double((int64_t)be64(p)); });
}

int edata_get_str_array(EdataBuf* buf, char*** texts, int32_t* count) {
    uint32_t n;
    // Every string takes at least its 4-byte length.
    if (get_counted(buf, EDATA_STR_ARRAY, 4, &n, count)) return -1;
    char** out = (char**)calloc(n ? n : 1, sizeof(char*));
    if (!out) return -1;
    for (uint32_t i = 0; i < n; i++) {
        uint32_t len = 0;
        bool ok = available(buf) >= 4;
        if (ok) {
            len = edata_buf_get_u32(buf);
            ok = len <= available(buf) && (out[i] = (char*)calloc((size_t)len + 1, 1));
        }
        if (!ok) {
            for (uint32_t j = 0; j < i; j++)
                free(out[j]);
            free(out);
            return -1;
        }
        edata_buf_read(buf, out[i], len);
    }
    *texts = out;
    return 0;
}

int edata_next(EdataBuf* buf, uint32_t* type, EdataValue** value, int32_t* count) {
    if (available(buf) < 5) {
        *value = nullptr;
        return -1;
    }
    uint8_t code = edata_buf_peek_u8(buf);
    *type = code;
    *value = &value_slot;
    EdataValue& v = value_slot;
    uint64_t raw;
    switch (code) {
    case EDATA_I32:
    case EDATA_U32:
    case EDATA_MARK:
        if (get_scalar(buf, (EdataType)code, 4, &raw)) return -1;
        v.u32 = (uint32_t)raw;
        return 0;
    case EDATA_F16:
        if (get_scalar(buf, EDATA_F16, 4, &raw)) return -1;
        v.f = edata_f16_to_double((int32_t)(uint32_t)raw);
        return 0;
    case EDATA_I64:
    case EDATA_U64:
        if (get_scalar(buf, (EdataType)code, 8, &raw)) return -1;
        v.u64 = raw;
        return 0;
    case EDATA_F42:
        if (get_scalar(buf, EDATA_F42, 8, &raw)) return -1;
        v.f = edata_f42_to_double((int64_t)raw);
        return 0;
    case EDATA_STR: {
        char* s;
        if (edata_get_str(buf, &s)) return -1;
        v.p = s;
        return 0;
    }
    case EDATA_BYTES: {
        uint8_t* b;
        if (edata_get_bytes(buf, &b, count)) return -1;
        v.p = b;
        return 0;
    }
    case EDATA_I32_ARRAY: {
        int32_t* a;
        if (edata_get_i32_array(buf, &a, count)) return -1;
        v.p = a;
        return 0;
    }
    case EDATA_U32_ARRAY: {
        uint32_t* a;
        if (edata_get_u32_array(buf, &a, count)) return -1;
        v.p = a;
        return 0;
    }
    case EDATA_F16_ARRAY:
    case EDATA_F42_ARRAY: {
        double* a;
        int r = code == EDATA_F16_ARRAY ? edata_get_f16_array(buf, &a, count)
                                        : edata_get_f42_array(buf, &a, count);
        if (r) return -1;
        v.p = a;
        return 0;
    }
    case EDATA_STR_ARRAY: {
        char** a;
        if (edata_get_str_array(buf, &a, count)) return -1;
        v.p = a;
        return 0;
    }
    default:
        return -1;
    }
}
