/* img_sort.h - the in-place three-way quicksort whose order of equal keys is
 * fixed.
 *
 * The sort is not stable, but which of several equal keys ends where is part
 * of its contract: the stroke width pass visits rays of equal width, and the
 * word splitter measures gaps between glyphs, in exactly that order. So every
 * instance makes the same exchanges as the algorithm below, not merely some
 * ascending order.
 *
 * Algorithm (keys are signed 32-bit, compared as such):
 *   - ranges of at most 7 elements: insertion sort (moves an element only
 *     past strictly greater keys);
 *   - pivot: median of three of (first, mid, last), or for 41 elements and
 *     more the median of the medians of three triples spaced n / 8 apart;
 *     the pivot is exchanged to the front;
 *   - Bentley-McIlroy partition: keys equal to the pivot gather at both ends
 *     and are then swapped into the middle, where they are final;
 *   - a pass that exchanged nothing and met no other key equal to the pivot
 *     hands the whole range to insertion sort;
 *   - the larger part goes on a fixed stack of 48 ranges (the right part when
 *     both are equal), the smaller is sorted next; no recursion.
 * Insertion sort is stable, so any stable sort of the same range gives the
 * identical permutation. Ranges of more than 32 elements handed to it are
 * therefore ordered by an O(n log n) stable sort on a heap buffer instead,
 * which keeps crafted inputs from making the sort quadratic (if that buffer
 * cannot be had, insertion sort runs as written).
 *
 * Counts of 0 and 1 return at once; counts above 2^31 - 1 are left unsorted.
 */
#ifndef ORMIX_IMG_SORT_H
#define ORMIX_IMG_SORT_H

#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <new>
#include <vector>

/* Sort the first count keys ascending; the value at position k moves with
 * the key at position k, bit for bit. */
void img_sort_keys_u8(int32_t* keys, uint64_t count, uint8_t* values);
void img_sort_keys_s32(int32_t* keys, uint64_t count, int32_t* values);
void img_sort_keys_f32(int32_t* keys, uint64_t count, float* values);
void img_sort_keys_f64(int32_t* keys, uint64_t count, double* values);

/* The generic sort over a sequence `s` that provides
 *   int32_t key(int32_t i) const   the key of the element now at position i
 *   void exchange(int32_t i, int32_t j)   swap two whole elements (i may be j)
 * Use img_sort_records for a plain array of records. */
template <class Seq> void img_sort3(Seq& s, uint64_t count);

/* Sorts `count` records in place by key(record) (an int32_t). */
template <class T, class KeyFn> void img_sort_records(T* items, uint64_t count, KeyFn key);

/* ---- implementation ---------------------------------------------------- */

namespace img_sort_detail {

const int32_t kStableSortAbove = 32; /* longer fallback ranges skip insertion sort */

template <class Seq> void insertion(Seq& s, int32_t first, int32_t last) {
    for (int32_t i = first + 1; i <= last; i++)
        for (int32_t j = i; j > first && s.key(j - 1) > s.key(j); j--)
            s.exchange(j - 1, j);
}

/* Same permutation as insertion(): order by (key, position), then carry the
 * elements round the permutation's cycles with exchanges. */
template <class Seq> void stable(Seq& s, int32_t first, int32_t last) {
    int32_t n = last - first + 1;
    if (n <= kStableSortAbove) {
        insertion(s, first, last);
        return;
    }
    std::vector<uint64_t> order;
    try {
        order.resize((size_t)n);
    } catch (const std::bad_alloc&) {
        insertion(s, first, last);
        return;
    }
    for (int32_t i = 0; i < n; i++) {
        uint32_t biased = (uint32_t)s.key(first + i) ^ 0x80000000u; /* signed order as unsigned */
        order[(size_t)i] = (uint64_t)biased << 32 | (uint32_t)i;
    }
    std::sort(order.begin(), order.end());
    /* Low half of order[k]: the offset whose element belongs at offset k. An
     * entry is set to its own offset once its element is in place. */
    auto source = [&order](int32_t k) { return (int32_t)(uint32_t)order[(size_t)k]; };
    for (int32_t i = 0; i < n; i++) {
        int32_t j = i;
        while (source(j) != i) {
            int32_t next = source(j);
            s.exchange(first + j, first + next);
            order[(size_t)j] = (uint32_t)j;
            j = next;
        }
        order[(size_t)j] = (uint32_t)j;
    }
}

template <class Seq> int32_t median3(const Seq& s, int32_t A, int32_t B, int32_t C) {
    int32_t a = s.key(A), b = s.key(B), c = s.key(C);
    if (a < b) return b < c ? B : (a < c ? C : A);
    return b > c ? B : (a < c ? A : C);
}

template <class T, class KeyFn> struct Records {
    T* items;
    KeyFn keyfn;
    int32_t key(int32_t i) const { return keyfn(items[i]); }
    void exchange(int32_t i, int32_t j) {
        unsigned char tmp[sizeof(T)];
        memcpy(tmp, &items[i], sizeof(T));
        memmove(&items[i], &items[j], sizeof(T));
        memcpy(&items[j], tmp, sizeof(T));
    }
};

} // namespace img_sort_detail

template <class Seq> void img_sort3(Seq& s, uint64_t count) {
    using namespace img_sort_detail;
    if (count < 2 || count > (uint64_t)INT32_MAX) return;
    struct Range {
        int32_t first, last;
    } stack[48];
    int depth = 0;
    int32_t first = 0, last = (int32_t)(count - 1);
    for (;;) {
        int32_t n = last - first + 1;
        bool next_range_set = false;
        if (n <= 7) {
            insertion(s, first, last);
        } else {
            int32_t mid = first + n / 2;
            int32_t pivot;
            if (n <= 40) {
                pivot = median3(s, first, mid, last);
            } else {
                int32_t d = n / 8;
                int32_t l = median3(s, first, first + d, first + 2 * d);
                int32_t m = median3(s, mid - d, mid, mid + d);
                int32_t r = median3(s, last - 2 * d, last - d, last);
                pivot = median3(s, l, m, r);
            }
            if (pivot != first) s.exchange(first, pivot);
            int32_t p = s.key(first);

            int32_t pa = first + 1, pb = first + 1, pc = last, pd = last;
            bool moved = false;
            for (;;) {
                while (pb <= pc) {
                    int32_t k = s.key(pb);
                    if (k > p) break;
                    if (k == p) {
                        if (pa != pb) s.exchange(pa, pb);
                        pa++;
                        moved = true;
                    }
                    pb++;
                }
                while (pb <= pc) {
                    int32_t k = s.key(pc);
                    if (k < p) break;
                    if (k == p) {
                        if (pc != pd) s.exchange(pc, pd);
                        pd--;
                        moved = true;
                    }
                    pc--;
                }
                if (pb > pc) break;
                s.exchange(pb, pc);
                moved = true;
                pb++;
                pc--;
            }

            if (!moved) {
                stable(s, first, last);
            } else {
                int32_t k = std::min(pa - first, pb - pa);
                for (int32_t i = 0; i < k; i++)
                    s.exchange(first + i, pb - k + i);
                k = std::min(pd - pc, last - pd);
                for (int32_t i = 0; i < k; i++)
                    s.exchange(pb + i, last - k + 1 + i);

                int32_t nl = pb - pa, nr = pd - pc;
                int32_t left_first = first, left_last = first + nl - 1;
                int32_t right_first = last - nr + 1, right_last = last;
                if (nl >= 2 && nr >= 2) {
                    if (nl > nr) {
                        stack[depth++] = {left_first, left_last};
                        first = right_first;
                        last = right_last;
                    } else {
                        stack[depth++] = {right_first, right_last};
                        first = left_first;
                        last = left_last;
                    }
                    next_range_set = true;
                } else if (nl >= 2) {
                    first = left_first;
                    last = left_last;
                    next_range_set = true;
                } else if (nr >= 2) {
                    first = right_first;
                    last = right_last;
                    next_range_set = true;
                }
            }
        }
        if (next_range_set) continue;
        if (depth == 0) return;
        depth--;
        first = stack[depth].first;
        last = stack[depth].last;
    }
}

template <class T, class KeyFn> void img_sort_records(T* items, uint64_t count, KeyFn key) {
    img_sort_detail::Records<T, KeyFn> seq{items, key};
    img_sort3(seq, count);
}

#endif
