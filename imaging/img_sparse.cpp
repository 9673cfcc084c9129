/* img_sparse.cpp - hashed sparse matrices: lookup, insertion and growth.
 *
 * Every change that needs memory allocates all of it before it touches the
 * matrix, so running out of memory leaves the matrix as it was. Bucket
 * growth is the one step that may need several blocks (a head's line that
 * lands in an occupied bucket moves into a new node); it counts them on a
 * dry run over the new layout and allocates them up front.
 */
#include "img_sparse.h"

#include <stdlib.h>
#include <string.h>

const int32_t IMG_SPARSE_PRIMES[IMG_SPARSE_PRIME_COUNT] = {
    53,    97,    193,   389,   769,    1543,   3079,   6151,
    12289, 24593, 49157, 98317, 196613, 393241, 786433, 1572869};

namespace {

/* Past the list: each the smallest prime at least twice the one before,
 * while it fits in 31 bits. */
const int32_t kLargerPrimes[] = {3145739,   6291487,   12582991,  25165993,  50331989,
                                 100663993, 201328013, 402656057, 805312153, 1610624317};
const int32_t kLargerCount = (int32_t)(sizeof kLargerPrimes / sizeof kLargerPrimes[0]);

int64_t position_bytes(img_type type) {
    return (int64_t)img_elem_size(type) * (int64_t)(type & IMG_CHANNEL_MASK);
}

int64_t round4(int64_t n) {
    return (n + 3) & ~(int64_t)3;
}

void free_head(img_sparse_line* line) {
    memset(line, 0, sizeof *line);
    line->index = -1;
}

img_sparse_line* new_buckets(int32_t n) {
    img_sparse_line* b = (img_sparse_line*)malloc(sizeof(img_sparse_line) * (size_t)n);
    if (b)
        for (int32_t i = 0; i < n; i++)
            free_head(&b[i]);
    return b;
}

int32_t bucket_of(int64_t index, int32_t buckets) {
    return (int32_t)((33 * index) % buckets);
}

/* A hashed line's block: slot values (rounded up to 4 bytes), then keys all
 * -1. The slot values are left for the caller. */
uint8_t* new_slots(int32_t size, int64_t pos_bytes, int32_t** keys_out) {
    int64_t values = round4((int64_t)size * pos_bytes);
    uint8_t* block = (uint8_t*)malloc((size_t)(values + (int64_t)size * 4));
    if (!block) return nullptr;
    int32_t* keys = (int32_t*)(block + values);
    for (int32_t s = 0; s < size; s++)
        keys[s] = -1;
    *keys_out = keys;
    return block;
}

/* The first slot of the probe sequence of q whose key is q or -1; -1 when
 * none is met (cannot happen below half load, where the sequence's
 * (size + 1) / 2 distinct slots include an empty one). */
int32_t probe(const int32_t* keys, int32_t size, int32_t q) {
    int64_t slot = (33 * (int64_t)q) % size;
    for (int64_t j = 0; j <= size / 2; j++) {
        int32_t key = keys[slot];
        if (key == q || key == -1) return (int32_t)slot;
        slot = (slot + 2 * j + 1) % size; /* (h + j^2) to (h + (j + 1)^2) */
    }
    return -1;
}

/* Moves the line to the next size; 0 (line unchanged) when memory runs out
 * or no larger size exists. */
int grow_line(img_sparse_line* line, int64_t pos_bytes) {
    int32_t size = img_sparse_table_size(line->size_index + 1);
    int32_t* keys = nullptr;
    uint8_t* block = size > 0 ? new_slots(size, pos_bytes, &keys) : nullptr;
    if (!block) return 0;
    for (int32_t s = 0; s < line->size; s++) {
        int32_t q = line->keys[s];
        if (q == -1) continue;
        int32_t t = probe(keys, size, q);
        keys[t] = q;
        memcpy(block + (int64_t)t * pos_bytes, line->values + (int64_t)s * pos_bytes,
               (size_t)pos_bytes);
    }
    free(line->values);
    line->values = block;
    line->keys = keys;
    line->size = size;
    line->size_index++;
    return 1;
}

/* Moves every line into a bucket array of the next size; 0 (matrix
 * unchanged) when memory runs out or no larger size exists. */
int grow_buckets(img_sparse* m) {
    const int32_t old_n = img_sparse_table_size(m->size_index);
    const int32_t n = img_sparse_table_size(m->size_index + 1);
    if (n <= 0) return 0;
    img_sparse_line* fresh = new_buckets(n);
    if (!fresh) return 0;

    /* Dry run: heads landing in an occupied bucket need a node each. */
    uint8_t* taken = (uint8_t*)calloc((size_t)n, 1);
    if (!taken) {
        free(fresh);
        return 0;
    }
    int64_t needed = 0;
    for (int32_t b = 0; b < old_n; b++) {
        img_sparse_line* head = &m->buckets[b];
        if (head->index == -1) continue;
        for (img_sparse_line* l = head; l; l = l->next) {
            int32_t nb = bucket_of(l->index, n);
            if (taken[nb] && l == head) needed++;
            taken[nb] = 1;
        }
    }
    free(taken);
    img_sparse_line** spare =
        (img_sparse_line**)malloc(sizeof(img_sparse_line*) * (size_t)(needed + 1));
    int64_t have = 0;
    while (spare && have < needed &&
           (spare[have] = (img_sparse_line*)malloc(sizeof(img_sparse_line))))
        have++;
    if (!spare || have < needed) {
        while (have > 0)
            free(spare[--have]);
        free(spare);
        free(fresh);
        return 0;
    }

    for (int32_t b = 0; b < old_n; b++) {
        img_sparse_line* head = &m->buckets[b];
        if (head->index == -1) continue;
        img_sparse_line* l = head;
        while (l) {
            img_sparse_line* next = l->next;
            img_sparse_line* dest = &fresh[bucket_of(l->index, n)];
            if (dest->index == -1) {
                *dest = *l;
                dest->next = nullptr;
                if (l != head) free(l);
            } else {
                img_sparse_line* node = l;
                if (l == head) {
                    node = spare[--have];
                    *node = *l;
                }
                node->next = dest->next;
                dest->next = node;
            }
            l = next;
        }
    }
    free(spare);
    free(m->buckets);
    m->buckets = fresh;
    m->size_index++;
    return 1;
}

/* Line index and position of (row, col); 0 when outside the matrix. */
int locate(const img_sparse* m, int row, int col, int32_t* k, int32_t* q) {
    if (row < 0 || row >= m->rows || col < 0 || col >= m->cols) return 0;
    *k = m->by_columns == 1 ? col : row;
    *q = m->by_columns == 1 ? row : col;
    return 1;
}

/* Creates line k; NULL (matrix unchanged) when memory runs out. */
img_sparse_line* add_line(img_sparse* m, int32_t k) {
    const int64_t pos_bytes = position_bytes(m->type);
    img_sparse_line line;
    free_head(&line);
    line.index = k;
    if (m->type & IMG_SPARSE_DENSE_LINES) {
        line.size = m->by_columns == 1 ? m->rows : m->cols;
        int64_t bytes = round4((int64_t)line.size * pos_bytes);
        line.values = (uint8_t*)calloc(bytes > 0 ? (size_t)bytes : 1, 1);
    } else {
        line.size = IMG_SPARSE_PRIMES[0];
        line.values = new_slots(line.size, pos_bytes, &line.keys);
    }
    /* A node in case the line's bucket is taken; allocated before the
     * buckets grow, so that nothing is left half done. */
    img_sparse_line* node = (img_sparse_line*)malloc(sizeof *node);
    if (!line.values || !node) {
        free(line.values);
        free(node);
        return nullptr;
    }

    int64_t buckets = img_sparse_table_size(m->size_index);
    if (4 * ((int64_t)m->line_count + 1) > 3 * buckets && grow_buckets(m))
        buckets = img_sparse_table_size(m->size_index);
    /* When the buckets cannot grow the line still goes into a chain: lookups
     * stay correct, only longer. */
    img_sparse_line* head = &m->buckets[bucket_of(k, (int32_t)buckets)];
    img_sparse_line* dest = head;
    if (head->index == -1) {
        free(node);
    } else {
        dest = node;
        line.next = head->next;
        head->next = dest;
    }
    *dest = line;
    m->line_count++;
    return dest;
}

} // namespace

int32_t img_sparse_table_size(int32_t size_index) {
    if (size_index < 0) return 0;
    if (size_index < IMG_SPARSE_PRIME_COUNT) return IMG_SPARSE_PRIMES[size_index];
    size_index -= IMG_SPARSE_PRIME_COUNT;
    return size_index < kLargerCount ? kLargerPrimes[size_index] : 0;
}

int img_sparse_position_size(const img_sparse* m) {
    return (int)position_bytes(m->type);
}

img_sparse* img_sparse_create(int rows, int cols, img_type type, int by_columns) {
    if (img_elem_size(type) < 0 || rows < 0 || cols < 0) return nullptr;
    img_sparse* m = (img_sparse*)malloc(sizeof *m);
    img_sparse_line* buckets = new_buckets(IMG_SPARSE_PRIMES[0]);
    if (!m || !buckets) {
        free(m);
        free(buckets);
        return nullptr;
    }
    m->type = type | IMG_SPARSE | ((type & IMG_SPARSE_DENSE_LINES) ? 0 : IMG_SPARSE_HASHED_LINES);
    m->rows = rows;
    m->cols = cols;
    m->by_columns = by_columns;
    m->size_index = 0;
    m->line_count = 0;
    m->buckets = buckets;
    return m;
}

img_sparse_line* img_sparse_find_line(const img_sparse* m, int index) {
    if (index < 0) return nullptr;
    img_sparse_line* head = &m->buckets[bucket_of(index, img_sparse_table_size(m->size_index))];
    if (head->index == -1) return nullptr;
    for (img_sparse_line* l = head; l; l = l->next)
        if (l->index == index) return l;
    return nullptr;
}

uint8_t* img_sparse_get(const img_sparse* m, int row, int col) {
    int32_t k, q;
    if (!locate(m, row, col, &k, &q)) return nullptr;
    img_sparse_line* line = img_sparse_find_line(m, k);
    if (!line || line->size <= 0) return nullptr;
    const int64_t pos_bytes = position_bytes(m->type);
    if (!line->keys) return q < line->size ? line->values + (int64_t)q * pos_bytes : nullptr;
    int32_t slot = probe(line->keys, line->size, q);
    if (slot < 0 || line->keys[slot] != q) return nullptr;
    return line->values + (int64_t)slot * pos_bytes;
}

int img_sparse_store(img_sparse* m, int row, int col, const void* value) {
    int32_t k, q;
    if (!locate(m, row, col, &k, &q)) return 0;
    img_sparse_line* line = img_sparse_find_line(m, k);
    if (!line && !(line = add_line(m, k))) return 0;
    const int64_t pos_bytes = position_bytes(m->type);
    if (!line->keys) {
        if (q >= line->size) return 0;
        if (value) memcpy(line->values + (int64_t)q * pos_bytes, value, (size_t)pos_bytes);
        return 1;
    }
    int32_t slot = probe(line->keys, line->size, q);
    if (slot < 0) return 0;
    if (line->keys[slot] == -1) {
        if (2 * ((int64_t)line->count + 1) > line->size) {
            if (!grow_line(line, pos_bytes)) return 0;
            slot = probe(line->keys, line->size, q);
        }
        line->count++;
        line->keys[slot] = q;
        if (!value) memset(line->values + (int64_t)slot * pos_bytes, 0, (size_t)pos_bytes);
    }
    if (value) memcpy(line->values + (int64_t)slot * pos_bytes, value, (size_t)pos_bytes);
    return 1;
}

void img_sparse_set(img_sparse* m, int row, int col, const void* value) {
    img_sparse_store(m, row, col, value);
}

void img_sparse_release(img_sparse* m) {
    const int32_t n = img_sparse_table_size(m->size_index);
    for (int32_t b = 0; b < n; b++) {
        img_sparse_line* head = &m->buckets[b];
        if (head->index == -1) continue;
        free(head->values);
        for (img_sparse_line* l = head->next; l;) {
            img_sparse_line* next = l->next;
            free(l->values);
            free(l);
            l = next;
        }
    }
    free(m->buckets);
    free(m);
}
