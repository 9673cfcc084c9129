/* img_array.h - a growable run of fixed-size elements copied in by value.
 *
 * The one container of the imaging core and the text detector: contour
 * points, class indices, rays, glyphs, lines and the detector's result.
 * Element i lies at data + i * elem_size. Callers read count, elem_size and
 * data directly and may set count themselves, up to capacity (for instance
 * after img_array_clear_storage, to get n zeroed elements).
 *
 * Growth is by half (capacity 2, 3, 4, 6, 9, 13, ...) with one reallocation
 * when an element no longer fits; storage never shrinks. The record and its
 * storage are two heap blocks, both owned by the array.
 */
#ifndef ORMIX_IMG_ARRAY_H
#define ORMIX_IMG_ARRAY_H

#include <stdint.h>

typedef struct img_array {
    int32_t count;     /* elements in use, indices 0 .. count - 1 */
    int32_t capacity;  /* elements the storage holds; at least 2 */
    int32_t elem_size; /* bytes per element, 1 or more */
    uint8_t* data;     /* capacity * elem_size bytes */
} img_array;

/* A new empty array with room for max(capacity, 2) elements of elem_size
 * bytes (storage not initialised). NULL when elem_size is below 1, the
 * storage would not fit in memory, or memory runs out. */
img_array* img_array_create(int elem_size, int capacity);

/* Copies elem_size bytes from `elem` to the end, growing the storage when it
 * is full (pointers into the storage are then stale). `elem` must not point
 * into the array itself. Returns 0 when the element was added, -1 when the
 * storage could not grow: the array is then left as it was. */
int img_array_append(img_array* a, const void* elem);

/* Zeroes all capacity * elem_size bytes of storage; count is unchanged. */
void img_array_clear_storage(img_array* a);

/* count = 0; storage and capacity stay. */
void img_array_reset(img_array* a);

/* Releases the storage and the record. NULL does nothing. */
void img_array_destroy(img_array* a);

#endif
