// Owners for the imaging records a detection creates, so that a failed
// allocation anywhere in a detection unwinds and releases everything.
//
// The imaging creators return their records through plain pointers; the
// detector wraps each one at once. swt_must turns a null result (the only
// way the creators report exhausted memory) into std::bad_alloc, which the
// exported entry catches.
#ifndef SWT_OWNED_H
#define SWT_OWNED_H

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>

#include "img_array.h"
#include "img_contour.h"
#include "img_matrix.h"
#include "img_partition.h"

template <class T> T* swt_must(T* p) {
    if (!p) throw std::bad_alloc();
    return p;
}

struct swt_matrix_release {
    void operator()(img_matrix* m) const { img_matrix_destroy(m); }
};
struct swt_array_release {
    void operator()(img_array* a) const { img_array_destroy(a); }
};
struct swt_contour_release {
    void operator()(img_contour* c) const { img_contour_destroy(c); }
};
struct swt_free_release {
    void operator()(void* p) const { std::free(p); }
};

using swt_matrix_ptr = std::unique_ptr<img_matrix, swt_matrix_release>;
using swt_array_ptr = std::unique_ptr<img_array, swt_array_release>;
using swt_contour_ptr = std::unique_ptr<img_contour, swt_contour_release>;
template <class T> using swt_heap_ptr = std::unique_ptr<T, swt_free_release>;

// malloc for n elements of T, throwing on failure; n counted in 64 bits.
template <class T> swt_heap_ptr<T> swt_alloc(size_t n) {
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    return swt_heap_ptr<T>(static_cast<T*>(swt_must(std::malloc(n ? n * sizeof(T) : 1))));
}

// img_array_append that reports a failed growth as std::bad_alloc.
inline void swt_append(img_array* a, const void* elem) {
    if (img_array_append(a, elem) != 0) throw std::bad_alloc();
}

// img_array_partition that reports exhausted memory as std::bad_alloc; the
// class array is the caller's.
inline int swt_partition(img_array* elems, swt_array_ptr* classes, img_same_class_fn same,
                         void* data) {
    img_array* raw = nullptr;
    const int n = img_array_partition(elems, &raw, same, data);
    classes->reset(raw);
    if (n < 0 || !raw) throw std::bad_alloc();
    return n;
}

// Element i of an array, as T.
template <class T> T* swt_at(const img_array* a, int64_t i) {
    return reinterpret_cast<T*>(reinterpret_cast<unsigned char*>(a->data) + i * a->elem_size);
}

#endif
