/* img_packed.h - sparse matrices compressed line by line.
 *
 * A packed matrix is a read-only list of the stored elements of a sparse
 * matrix, line by line: by rows (IMG_PACKED_ROWS) when the sparse matrix
 * holds rows, by columns (IMG_PACKED_COLS) when it holds columns. Line o
 * owns entries offsets[o] .. offsets[o + 1] - 1 of `indices` (each element's
 * position in its line) and `values`. It carries one value per position, so
 * only one-channel matrices of the five element types are packed.
 *
 * Within a line the entries are in ascending position, except IMG_S64 lines
 * that were hashed in the sparse matrix: those stay in the line's slot order
 * (callers rely on that order; a round trip is equal up to it).
 *
 * The record and its arrays are one block: the record, indices, offsets,
 * then values starting on an 8-byte boundary. Release with
 * img_matrix_destroy.
 */
#ifndef ORMIX_IMG_PACKED_H
#define ORMIX_IMG_PACKED_H

#include "img_sparse.h"

typedef struct img_packed {
    img_type type; /* format | IMG_PACKED_ROWS or IMG_PACKED_COLS */
    int32_t rows;
    int32_t cols;
    int32_t count;    /* stored elements */
    int32_t* indices; /* count positions within their lines */
    int32_t* offsets; /* lines + 1 entries, offsets[0] = 0 */
    uint8_t* values;  /* count values of the element type */
} img_packed;

/* Packs m's stored elements into a new record, stored in *out. A dense line
 * lists its non-zero values (a NaN counts, -0.0 does not); a hashed line
 * lists every stored element, a stored zero included. m is not changed.
 * *out is NULL when m has more than one channel or no element type, when
 * the record cannot be represented (more than 2^31 - 1 elements) or memory
 * runs out. */
void img_sparse_compress(const img_sparse* m, img_packed** out);

/* Rebuilds a sparse matrix with hashed lines from p, stored in *out. Entries
 * whose position lies outside their line are skipped; reading stops at the
 * first line whose offsets are not ascending within 0..count. p is not
 * changed. *out is NULL when p is not one-channel with an element type or
 * memory runs out. */
void img_sparse_decompress(const img_packed* p, img_sparse** out);

#endif
