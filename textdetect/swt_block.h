// Large working blocks of one detection.
//
// A detection at 1080p works through some 40 MB of fresh memory, and at 4K
// four times as much. Taken from malloc, every 4 KiB page of it costs a
// page fault on first touch, which on a virtual machine is as much time as
// the detection's arithmetic. Blocks of a megabyte and more are therefore
// mapped on their own, 2 MiB aligned, and the kernel is asked to back them
// with huge pages (where it offers them): a block then costs one fault per
// 2 MiB. Smaller blocks come from malloc, and so does every block in a
// sanitizer build, whose bounds checks cover only the heap. The memory of a
// mapped block is zero when it arrives; swt_block_zeroed promises that for
// every block.
#ifndef SWT_BLOCK_H
#define SWT_BLOCK_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#include "img_matrix.h"

// A block of at least bytes bytes, aligned to 16; null when memory runs out.
void* swt_block_alloc(size_t bytes);
// The same, every byte 0.
void* swt_block_zeroed(size_t bytes);
// Releases a block of either function; null does nothing.
void swt_block_free(void* block);

struct swt_block_release {
    void operator()(void* p) const { swt_block_free(p); }
};
template <class T> using swt_block_ptr = std::unique_ptr<T, swt_block_release>;

// n elements of T (n counted in 64 bits) in a block, throwing
// std::bad_alloc when memory runs out; zeroed when asked.
template <class T> swt_block_ptr<T> swt_block(size_t n, bool zeroed = false) {
    if (n > (SIZE_MAX >> 1) / sizeof(T)) throw std::bad_alloc();
    void* p = zeroed ? swt_block_zeroed(n * sizeof(T)) : swt_block_alloc(n * sizeof(T));
    if (!p) throw std::bad_alloc();
    return swt_block_ptr<T>(static_cast<T*>(p));
}

// A matrix whose elements live in a block: the header by value (an
// external header, which img_matrix_destroy leaves alone), the elements
// owned by cells.
struct swt_block_matrix {
    swt_block_ptr<uint8_t> cells;
    img_matrix view{};
};

// Makes m a dense one-channel matrix of rows x cols elements of type;
// zeroed when asked. Throws std::bad_alloc.
void swt_block_matrix_make(swt_block_matrix* m, int32_t rows, int32_t cols, img_type type,
                           bool zeroed = false);

#endif
