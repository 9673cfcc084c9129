/* img_sparse.h - hashed sparse matrices.
 *
 * A sparse matrix stores only the elements that have been set. Its lines
 * (rows, or columns when it is made to hold columns) sit in a hash table of
 * buckets with chaining; each line keeps its elements either as a dense
 * vector of the whole line or as an open-addressing table of slots probed
 * quadratically. One element is one matrix position: channels x element size
 * bytes, copied as raw bytes.
 *
 * Table sizes come from a fixed list of primes (53, 97, ..., 1572869); a
 * table grows to the next size when its load passes three quarters (the
 * buckets) or one half (a line's slots). Past the last listed prime each
 * growth takes the next prime at least twice the size, so quadratic probing
 * always finds a free slot.
 *
 * Hashing: the bucket of line index k is (33 k) mod buckets; the first slot
 * of position q in a line of n slots is h = (33 q) mod n, probed as
 * (h + j^2) mod n for j = 0, 1, 2, ...
 *
 * A failed allocation leaves the matrix exactly as it was. Lines and
 * elements are never removed. Release with img_matrix_destroy. Nothing here
 * is thread-aware; distinct matrices may be used on distinct threads.
 */
#ifndef ORMIX_IMG_SPARSE_H
#define ORMIX_IMG_SPARSE_H

#include "img_matrix.h"

/* One line: a bucket head inside the bucket array, or a node chained
 * behind it. A free head has index -1, size 0 and no next. */
typedef struct img_sparse_line {
    int32_t size;                 /* dense line: its positions; hashed line: its slots */
    int32_t index;                /* line index, -1 in a free head */
    int32_t size_index;           /* hashed line: place of size in the size list */
    int32_t count;                /* hashed line: elements stored */
    uint8_t* values;              /* dense: size positions, zero-filled; hashed: the
                                     slot values, then the keys, in one block */
    int32_t* keys;                /* hashed: size keys (position in the line, -1 empty) */
    struct img_sparse_line* next; /* next line of the same bucket */
} img_sparse_line;

struct img_sparse {
    img_type type; /* format | IMG_SPARSE | one line flag */
    int32_t rows;
    int32_t cols;
    int32_t by_columns; /* 1: lines are columns; otherwise rows */
    int32_t size_index; /* place of the bucket count in the size list */
    int32_t line_count;
    img_sparse_line* buckets;
};

/* The 16 listed table sizes. */
#define IMG_SPARSE_PRIME_COUNT 16
extern const int32_t IMG_SPARSE_PRIMES[IMG_SPARSE_PRIME_COUNT];

/* The table size at place i of the size list: the listed primes, then each
 * the smallest prime at least twice the one before; 0 once the size would
 * no longer fit in 31 bits. */
int32_t img_sparse_table_size(int32_t size_index);

/* An empty sparse matrix of (type & format) elements: type gains
 * IMG_SPARSE, and IMG_SPARSE_HASHED_LINES unless it carries
 * IMG_SPARSE_DENSE_LINES. NULL when type names no element type, rows or
 * cols is negative, or memory runs out. */
img_sparse* img_sparse_create(int rows, int cols, img_type type, int by_columns);

/* The line whose line index is `index` (a row, or a column when the matrix
 * holds columns), or NULL. */
img_sparse_line* img_sparse_find_line(const img_sparse* m, int index);

/* The bytes of the element at (row, col), or NULL when it was never set (a
 * position of an existing dense line reads as zero bytes) or lies outside
 * the matrix. Valid until the next img_sparse_set on m or its release. */
uint8_t* img_sparse_get(const img_sparse* m, int row, int col);

/* Stores the element at (row, col), creating its line and slot as needed,
 * and copies one position's bytes from value into it. A null value copies
 * nothing (a new slot then holds zero bytes). Outside the matrix, or when
 * memory runs out, nothing changes. */
void img_sparse_set(img_sparse* m, int row, int col, const void* value);

/* As img_sparse_set; 1 when the element is stored, 0 when nothing changed. */
int img_sparse_store(img_sparse* m, int row, int col, const void* value);

/* Bytes of one position of m: channels x element size. */
int img_sparse_position_size(const img_sparse* m);

/* Releases every line, the buckets and the record (img_matrix_destroy
 * calls this for sparse matrices). */
void img_sparse_release(img_sparse* m);

#endif
