/* img_convert_row.h - element conversion over a run of elements.
 *
 * The per-element conversion of img_convert_elem, resolved once for a pair
 * of element types into one loop, for operations that convert whole rows.
 * Every pair gives exactly the bits img_convert_elem gives for each element.
 */
#ifndef ORMIX_IMG_CONVERT_ROW_H
#define ORMIX_IMG_CONVERT_ROW_H

#include "img_matrix.h"

/* Converts n consecutive elements at src into n consecutive elements at
 * dst. Equal element types copy the bytes (the two runs may then overlap);
 * otherwise the runs must not overlap. */
typedef void (*img_convert_row_fn)(const void* src, void* dst, int64_t n);

/* The loop for the element types of src_type and dst_type; a type word
 * whose element type is none of the five is taken as IMG_U8. */
img_convert_row_fn img_convert_row_for(img_type src_type, img_type dst_type);

#endif
