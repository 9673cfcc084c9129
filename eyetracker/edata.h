/* edata: the typed payload format of the eye tracker, and its codec.
 *
 * A payload is a sequence of elements written back to back, with no header,
 * terminator or padding; every number is big-endian. An element is a type
 * code (1 byte), a payload length L (u32) and L payload bytes:
 *
 *   code type              payload                                   L
 *    1   EDATA_I32         i32                                       4
 *    2   EDATA_U32         u32                                       4
 *    3   EDATA_F16         i32 = value * 2^16, truncated             4
 *    4   EDATA_F42         i64 = value * 2^42, truncated             8
 *    5   EDATA_MARK        u32 mark word                             4
 *    6   EDATA_I64         i64                                       8
 *    7   EDATA_U64         u64                                       8
 *   20   EDATA_STR         u32 n, n bytes of text (no terminator)    4 + n
 *   21   EDATA_BYTES       u32 n, n bytes                            4 + n
 *   22   EDATA_I32_ARRAY   u32 c, c i32                              4 + 4c
 *   23   EDATA_U32_ARRAY   u32 c, c u32                              4 + 4c
 *   24   EDATA_F16_ARRAY   u32 c, c f16                              4 + 4c
 *   25   EDATA_F42_ARRAY   u32 c, c f42                              4 + 8c
 *   26   EDATA_STR_ARRAY   u32 c, c times (u32 n, n bytes)           4 + sum(4 + n)
 *
 * A fixed-point value whose scaled form lies outside the signed range of
 * its width, and NaN, is stored as the most negative value of the width.
 * Readers of types 20 to 26 go by the count inside the payload, not by L.
 *
 * Readers return 0 on success and -1 on failure, without a message. They
 * check every count and length against the bytes available before they
 * allocate, and treat a length or count above INT32_MAX as a failure.
 * Storage they hand out is allocated with calloc (never a null pointer on
 * success, even for 0 items) and belongs to the caller, who releases it
 * with free (a string array: each string, then the array). On failure the
 * caller owns nothing and leaves the out-parameters alone, except the
 * counts, which hold what the element said (0 when above INT32_MAX).
 * What a failed read consumed:
 *   none          null handle, empty buffer, or fewer bytes than the
 *                 reader needs (9, or 13 for the 64-bit scalars)
 *   1             the type code of another type (typed readers)
 *   none          an undefined type code (edata_next)
 *   5             a scalar whose L is not 4 or 8
 *   9             a count or length too large, or an allocation failed
 *   ...           a string array cut short: everything up to the string
 *                 that did not read, including its length when present
 *
 * Writers cannot fail; appending to a borrowed buffer drops the element.
 * No state is shared between threads: the value slot of edata_next belongs
 * to the calling thread. */
#ifndef ORMIX_EDATA_H
#define ORMIX_EDATA_H

#include <stdint.h>

#include "edata_buf.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum EdataType {
    EDATA_I32 = 1,
    EDATA_U32 = 2,
    EDATA_F16 = 3,
    EDATA_F42 = 4,
    EDATA_MARK = 5,
    EDATA_I64 = 6,
    EDATA_U64 = 7,
    EDATA_STR = 20,
    EDATA_BYTES = 21,
    EDATA_I32_ARRAY = 22,
    EDATA_U32_ARRAY = 23,
    EDATA_F16_ARRAY = 24,
    EDATA_F42_ARRAY = 25,
    EDATA_STR_ARRAY = 26,
} EdataType;

/* Mark words. The low 16 bits are the kind. A list or row mark carries an
 * id in its high 16 bits (signed) and is told by its kind alone; the other
 * marks are fixed words whose high 16 bits count the body elements after
 * them (ext excepted: no body is read with it). */
typedef enum EdataMark {
    EDATA_MARK_LIST = 256,          /* kind; elements after it are grouped */
    EDATA_MARK_ROW = 3000,          /* kind; elements after it are grouped */
    EDATA_MARK_COL = 0x20BB9,       /* u32 column, then one cell element */
    EDATA_MARK_POINT2D = 0x21F40,   /* f42 x, f42 y */
    EDATA_MARK_POINT3D = 0x31F41,   /* f42 x, y, z */
    EDATA_MARK_POINT3D_F = 0x31F42, /* f16 x, y, z */
    EDATA_MARK_KEYVAL = 0x22710,    /* u32 key, str value */
    EDATA_MARK_PAIR = 0x22AF8,      /* u32 a, u32 b */
    EDATA_MARK_STTYPE = 0x41389,    /* u32 id, str name, str, u32 */
    EDATA_MARK_STCOL = 0x51388,     /* u32 column, str name, str, u32, u32 */
    EDATA_MARK_EXT = 0x42328,       /* no body */
} EdataMark;

/* The kind of a mark word, and the signed id of a list or row mark. */
static inline uint32_t edata_mark_kind(uint32_t word) {
    return word & 0xFFFF;
}
static inline int32_t edata_mark_id(uint32_t word) {
    return (int16_t)(word >> 16);
}

/* The value edata_next hands out, by type: u32 for types 1, 2 and 5 (an
 * i32 as its bits), f for 3 and 4, u64 for 6 and 7, p for 20 to 26 (storage
 * the caller now owns: char* text, uint8_t* bytes, int32_t*, uint32_t* or
 * double* items, char** texts). */
typedef union EdataValue {
    uint32_t u32;
    int32_t i32;
    uint64_t u64;
    int64_t i64;
    double f;
    void* p;
} EdataValue;

/* Fixed-point conversions of the format. */
int32_t edata_f16_from_double(double v);
int64_t edata_f42_from_double(double v);
double edata_f16_to_double(int32_t raw);
double edata_f42_to_double(int64_t raw);

void edata_put_mark(EdataBuf* buf, uint32_t word);
void edata_put_i32(EdataBuf* buf, int32_t v);
void edata_put_u32(EdataBuf* buf, uint32_t v);
void edata_put_i64(EdataBuf* buf, int64_t v);
void edata_put_u64(EdataBuf* buf, uint64_t v);
void edata_put_f16(EdataBuf* buf, double v);
void edata_put_f42(EdataBuf* buf, double v);
/* The text up to its terminating zero. */
void edata_put_str(EdataBuf* buf, const char* text);
void edata_put_bytes(EdataBuf* buf, const void* bytes, uint32_t n);
void edata_put_i32_array(EdataBuf* buf, const int32_t* items, uint32_t count);
void edata_put_u32_array(EdataBuf* buf, const uint32_t* items, uint32_t count);
void edata_put_f16_array(EdataBuf* buf, const double* items, uint32_t count);
void edata_put_f42_array(EdataBuf* buf, const double* items, uint32_t count);
void edata_put_str_array(EdataBuf* buf, const char* const* texts, uint32_t count);

int edata_get_mark(EdataBuf* buf, uint32_t* word);
int edata_get_i32(EdataBuf* buf, int32_t* v);
int edata_get_u32(EdataBuf* buf, uint32_t* v);
int edata_get_f16(EdataBuf* buf, double* v);
int edata_get_i64(EdataBuf* buf, int64_t* v);
int edata_get_u64(EdataBuf* buf, uint64_t* v);
int edata_get_f42(EdataBuf* buf, double* v);
/* n + 1 bytes: the text and a terminating zero (zero bytes inside the
 * text are copied like any other). */
int edata_get_str(EdataBuf* buf, char** text);
int edata_get_bytes(EdataBuf* buf, uint8_t** bytes, int32_t* n);
int edata_get_i32_array(EdataBuf* buf, int32_t** items, int32_t* count);
int edata_get_u32_array(EdataBuf* buf, uint32_t** items, int32_t* count);
int edata_get_f16_array(EdataBuf* buf, double** items, int32_t* count);
int edata_get_f42_array(EdataBuf* buf, double** items, int32_t* count);
int edata_get_str_array(EdataBuf* buf, char*** texts, int32_t* count);

/* Consumes whatever element comes next. With at least 5 bytes available it
 * stores the type code and points *value at this thread's value slot, which
 * the thread's next call overwrites; with fewer, *value becomes null and the
 * type is not set. *count is set for types 21 to 26. */
int edata_next(EdataBuf* buf, uint32_t* type, EdataValue** value, int32_t* count);

#ifdef __cplusplus
}
#endif

#endif
