/* img_matrix.h - element types, the type word and dense matrices.
 *
 * Every image is a matrix: rows of positions, each position holding
 * `channels` elements of one numeric type. The 32-bit type word `img_type`
 * carries the channel count, the element type, the kind of matrix (dense,
 * hashed sparse, packed by rows or by columns) and two ownership flags. All
 * matrix kinds begin with that word, so any matrix pointer can be asked for
 * its kind.
 *
 * A dense matrix row is `step` bytes long: the row's element bytes rounded up
 * to a multiple of 4 (only 8-bit rows ever carry padding). Element k of the
 * position (r, c) lies at data + r * step + (c * channels + k) * elem_size.
 *
 * Storage arrangements of a dense matrix:
 *   owned          header and elements in one heap block (img_matrix_destroy)
 *   borrowed data  IMG_BORROWED_DATA: heap header over the caller's elements
 *                  (img_matrix_destroy frees the header only)
 *   caller memory  IMG_EXTERNAL_HEADER: header and elements inside the
 *                  caller's block (never destroyed)
 *   view           IMG_EXTERNAL_HEADER: a header value over caller memory
 *
 * Byte sizes are 32-bit signed: a matrix's storage stays below 2^31 bytes.
 * Sizes are computed in 64 bits, and a request whose storage would not fit
 * (or that names no element type, or has negative dimensions) gets NULL,
 * never a short block. NULL is also the answer when memory runs out.
 *
 * Nothing here is thread-aware; distinct matrices may be used on distinct
 * threads freely.
 */
#ifndef ORMIX_IMG_MATRIX_H
#define ORMIX_IMG_MATRIX_H

#include <stdint.h>

typedef uint32_t img_type;

/* Layout of the type word. */
#define IMG_CHANNEL_MASK 0xfffu            /* bits 0-11: channel count 0..4095 */
#define IMG_ELEM_MASK 0xff000u             /* bits 12-19: one element type flag */
#define IMG_FORMAT_MASK 0xfffffu           /* channels and element type */
#define IMG_DENSE 0x100000u                /* kind: img_matrix */
#define IMG_SPARSE 0x200000u               /* kind: hashed sparse matrix */
#define IMG_PACKED_ROWS 0x400000u          /* kind: compressed by rows */
#define IMG_PACKED_COLS 0x800000u          /* kind: compressed by columns */
#define IMG_SPARSE_HASHED_LINES 0x1000000u /* sparse lines kept as hash tables */
#define IMG_SPARSE_DENSE_LINES 0x2000000u  /* sparse lines kept as dense vectors */
#define IMG_BORROWED_DATA 0x10000000u      /* elements are not the matrix's */
#define IMG_EXTERNAL_HEADER 0x20000000u    /* header is not the matrix's */

/* Element types. Each is a single bit, so sets of types are masks. */
#define IMG_U8 0x1000u   /* code 1:  8-bit unsigned, 1 byte */
#define IMG_S32 0x2000u  /* code 2:  32-bit signed, 4 bytes */
#define IMG_F32 0x4000u  /* code 4:  IEEE binary32, 4 bytes */
#define IMG_S64 0x8000u  /* code 8:  64-bit signed, 8 bytes */
#define IMG_F64 0x10000u /* code 16: IEEE binary64, 8 bytes */

/* A pixel position. */
typedef struct img_point {
    int32_t x; /* column */
    int32_t y; /* row */
} img_point;

/* Columns x .. x + width - 1 and rows y .. y + height - 1. */
typedef struct img_rect {
    int32_t x;
    int32_t y;
    int32_t width;  /* in positions */
    int32_t height; /* in positions */
} img_rect;

/* A dense matrix. */
typedef struct img_matrix {
    img_type type; /* format | IMG_DENSE | ownership flags */
    int32_t rows;
    int32_t cols;  /* positions per row */
    int32_t step;  /* bytes from one row to the next: img_row_step(type, cols) */
    uint8_t* data; /* channel 0 of position (0, 0) */
} img_matrix;

/* Declared here so that a matrix of any kind can be asked for its sparse
 * form; the record itself belongs to the sparse matrix code. */
typedef struct img_sparse img_sparse;

/* Bytes of one element of the type's element type; -1 when its code is not
 * one of the five element types. */
int img_elem_size(img_type type);

/* Bytes of one row of `cols` positions of `type`, rounded up to a multiple
 * of 4; -1 when the type has no element size, cols is negative or the step
 * does not fit in 32 signed bits. */
int img_row_step(img_type type, int cols);

/* A new dense matrix of rows x cols positions of (type & IMG_FORMAT_MASK).
 *   type has IMG_BORROWED_DATA: a heap header whose data is `mem` as given
 *     (neither copied nor tested; it must hold rows rows of step bytes and
 *     outlive the matrix);
 *   otherwise, mem non-null: the header is placed at the start of mem and the
 *     elements follow it; mem must hold IMG_MATRIX_HEADER_BYTES + rows * step
 *     bytes, stays the caller's and must be suitably aligned for the header;
 *   otherwise: one heap block of header and uninitialised elements.
 * Every other flag of `type` is ignored. Returns NULL when the size cannot be
 * represented (see above) or memory runs out. Release the first and last
 * forms with img_matrix_destroy. */
img_matrix* img_matrix_create(int rows, int cols, img_type type, void* mem);

/* Bytes that the header takes at the start of caller memory given to
 * img_matrix_create; the elements start right after it. */
#define IMG_MATRIX_HEADER_BYTES ((int)sizeof(img_matrix))

/* The output-matrix rule: a non-null `existing` is returned as it is, its
 * size, format and kind unlooked-at. Otherwise a new owned matrix as
 * img_matrix_create(rows, cols, type, NULL) makes it; with IMG_BORROWED_DATA
 * in type it is a header alone with data NULL, which the caller must point
 * at storage before use. NULL when the new matrix cannot be made. */
img_matrix* img_matrix_reuse(img_matrix* existing, int rows, int cols, img_type type);

/* A header value over caller memory (IMG_EXTERNAL_HEADER); nothing is
 * allocated. The memory must hold rows * step bytes while the view is used.
 * A size that cannot be represented gives an empty view (0 rows, 0 cols). */
img_matrix img_matrix_view(int rows, int cols, img_type type, void* data);

/* Releases a matrix of any kind made by img_matrix_create (heap forms),
 * img_matrix_reuse or the sparse and packed creators, the kind tested in
 * this order: a dense matrix costs one release of its header block (which
 * holds an owned matrix's elements); a sparse matrix releases its lines,
 * buckets and record; a packed matrix its single block. A record with no
 * kind flag, or one with IMG_EXTERNAL_HEADER, is left alone. NULL does
 * nothing. */
void img_matrix_destroy(void* matrix);

/* Sets all rows * step bytes of a dense matrix to zero, row padding
 * included. Other kinds are left alone. */
void img_matrix_clear(img_matrix* m);

/* The same pointer when its type word says dense (or sparse), else NULL. */
img_matrix* img_matrix_as_dense(void* matrix);
img_sparse* img_matrix_as_sparse(void* matrix);

#endif
