/* img_convert.h - conversion of one element between element types.
 *
 * Into IMG_U8 every value passes through a signed 32-bit intermediate that
 * is clamped to 0..255; floating values are truncated toward zero, and NaN or
 * a truncation outside the target integer's range gives that integer's
 * smallest value; 64-bit integers narrow to their low 32 bits; into IMG_F32
 * values round to nearest, ties to even, overflowing to an infinity of their
 * sign. Each conversion is written out, so none relies on what C++ leaves
 * undefined.
 */
#ifndef ORMIX_IMG_CONVERT_H
#define ORMIX_IMG_CONVERT_H

#include "img_matrix.h"

/* Toward zero; NaN and out-of-range give INT32_MIN. */
int32_t img_trunc_s32(double v);
/* Toward zero; NaN and out-of-range give INT64_MIN. */
int64_t img_trunc_s64(double v);
/* Low 32 bits, two's complement: 2^32 + 7 gives 7, 2^31 gives -2^31. */
int32_t img_low32(int64_t v);
/* Clamped to 0..255. */
uint8_t img_sat_u8(int32_t v);
/* Nearest float, ties to even; beyond the float range an infinity. */
float img_nearest_f32(double v);

/* Converts the one element at src (of src_type's element type) into dst (of
 * dst_type's element type). An element type that is none of the five is
 * read and written as IMG_U8. */
void img_convert_elem(const void* src, img_type src_type, void* dst, img_type dst_type);

#endif
