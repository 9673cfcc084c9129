/* img_matrix.cpp - the type word's sizes and the dense matrix lifecycle.
 *
 * Sizes are worked out in 64 bits and refused when the storage would reach
 * 2^31 bytes, so a huge or negative request fails with NULL instead of
 * allocating a block shorter than the matrix it describes.
 */
#include "img_matrix.h"

#include "img_sparse.h"

#include <stdlib.h>
#include <string.h>

namespace {

/* Element sizes by element-type code (type >> 12 & 0xff). */
const int32_t kElemSize[17] = {-1, 1, 4, -1, 4, -1, -1, -1, 8, -1, -1, -1, -1, -1, -1, -1, 8};

const int64_t kMaxBytes = INT32_MAX; /* storage stays below 2^31 bytes */

/* Row step in 64 bits, or -1 when it has no 32-bit value. */
int64_t row_step64(img_type type, int64_t cols) {
    int64_t size = img_elem_size(type);
    if (size < 0 || cols < 0) return -1;
    int64_t step = (size * cols * (int64_t)(type & IMG_CHANNEL_MASK) + 3) & ~(int64_t)3;
    return step > kMaxBytes ? -1 : step;
}

/* Bytes of the elements of a rows x cols matrix, or -1 when they reach
 * 2^31 or the request is malformed. */
int64_t storage_bytes(int rows, int cols, img_type type, int32_t* step_out) {
    int64_t step = row_step64(type, cols);
    if (step < 0 || rows < 0) return -1;
    int64_t bytes = step * rows;
    if (bytes > kMaxBytes) return -1;
    *step_out = (int32_t)step;
    return bytes;
}

void fill_header(img_matrix* m, img_type stored, int rows, int cols, int32_t step, uint8_t* data) {
    m->type = stored;
    m->rows = rows;
    m->cols = cols;
    m->step = step;
    m->data = data;
}

} // namespace

int img_elem_size(img_type type) {
    uint32_t code = (type >> 12) & 0xffu;
    return code < 17 ? kElemSize[code] : -1;
}

int img_row_step(img_type type, int cols) {
    return (int)row_step64(type, cols);
}

img_matrix* img_matrix_create(int rows, int cols, img_type type, void* mem) {
    int32_t step = 0;
    int64_t bytes = storage_bytes(rows, cols, type, &step);
    if (bytes < 0) return nullptr;
    img_type format = type & IMG_FORMAT_MASK;

    if (type & IMG_BORROWED_DATA) {
        img_matrix* m = (img_matrix*)malloc(sizeof(img_matrix));
        if (m)
            fill_header(m, format | IMG_DENSE | IMG_BORROWED_DATA, rows, cols, step, (uint8_t*)mem);
        return m;
    }
    if (mem) {
        img_matrix* m = (img_matrix*)mem;
        fill_header(m, format | IMG_DENSE | IMG_EXTERNAL_HEADER, rows, cols, step,
                    (uint8_t*)mem + sizeof(img_matrix));
        return m;
    }
    img_matrix* m = (img_matrix*)malloc(sizeof(img_matrix) + (size_t)bytes);
    if (m) fill_header(m, format | IMG_DENSE, rows, cols, step, (uint8_t*)(m + 1));
    return m;
}

img_matrix* img_matrix_reuse(img_matrix* existing, int rows, int cols, img_type type) {
    if (existing) return existing;
    return img_matrix_create(rows, cols, type, nullptr);
}

img_matrix img_matrix_view(int rows, int cols, img_type type, void* data) {
    img_matrix v;
    int32_t step = 0;
    if (storage_bytes(rows, cols, type, &step) < 0) rows = cols = step = 0;
    fill_header(&v, (type & IMG_FORMAT_MASK) | IMG_DENSE | IMG_EXTERNAL_HEADER, rows, cols, step,
                (uint8_t*)data);
    return v;
}

void img_matrix_destroy(void* matrix) {
    if (!matrix) return;
    img_type type = *(const img_type*)matrix;
    if (type & IMG_EXTERNAL_HEADER) return;
    if (type & IMG_DENSE)
        free(matrix);
    else if (type & IMG_SPARSE)
        img_sparse_release((img_sparse*)matrix);
    else if (type & (IMG_PACKED_ROWS | IMG_PACKED_COLS))
        free(matrix); /* record and arrays are one block */
}

void img_matrix_clear(img_matrix* m) {
    if (!(m->type & IMG_DENSE) || m->rows <= 0 || m->step <= 0) return;
    memset(m->data, 0, (size_t)m->rows * (size_t)m->step);
}

img_matrix* img_matrix_as_dense(void* matrix) {
    return matrix && (*(const img_type*)matrix & IMG_DENSE) ? (img_matrix*)matrix : nullptr;
}

img_sparse* img_matrix_as_sparse(void* matrix) {
    return matrix && (*(const img_type*)matrix & IMG_SPARSE) ? (img_sparse*)matrix : nullptr;
}
