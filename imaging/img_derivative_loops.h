// Shared pieces of the derivative filter's loops: the planes a case works on,
// row addressing, the blocked element loop and the call's scratch storage.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

// The hot entries are built twice, for AVX2 and for the baseline target, and
// the build is picked at load time. With IMG_DERIV_PORTABLE_ONLY defined only
// the baseline build is made: the tests build the filter that way as well,
// since a machine with AVX2 never runs the baseline build otherwise.
#ifdef IMG_DERIV_PORTABLE_ONLY
#define IMG_DERIV_MULTIVERSIONED
#else
#define IMG_DERIV_MULTIVERSIONED __attribute__((target_clones("avx2", "default")))
#endif

namespace img_deriv {

// What a kernel case sees of the two matrices. Both are addressed with the
// input's rows, cols and channel count; each has its own data and step.
struct Planes {
    const unsigned char* src;
    int64_t src_step; // bytes from one input row to the next
    unsigned char* dst;
    int64_t dst_step; // bytes from one output row to the next
    int32_t rows;     // >= 0 (negative counts are treated as 0 by the caller)
    int32_t cols;     // >= 0
    int32_t channels; // 0..4095, interleaved
    // Elements in one row: cols × channels, in 64 bits.
    size_t row_len() const { return static_cast<size_t>(cols) * static_cast<size_t>(channels); }
};

template <class T> inline const T* src_row(const Planes& p, int32_t r) {
    return reinterpret_cast<const T*>(p.src + r * p.src_step);
}
template <class T> inline T* dst_row(const Planes& p, int32_t r) {
    return reinterpret_cast<T*>(p.dst + r * p.dst_step);
}

// Sets every element of the output within the image to 0 (all-zero bytes
// are 0 in all five element types); row padding is left alone. The answer
// of a case that cannot get its scratch memory.
inline void clear_output(const Planes& p, size_t elem_bytes) {
    for (int32_t r = 0; r < p.rows; ++r)
        std::memset(p.dst + r * p.dst_step, 0, p.row_len() * elem_bytes);
}

// Runs body(i) for every i in [begin, end). The bulk runs in blocks of 16
// with a fixed trip count, which the compiler vectorises at every
// optimisation level that vectorises at all; the rest runs one by one.
template <class Body> inline void each(size_t begin, size_t end, Body body) {
    size_t i = begin;
    for (; i + 16 <= end; i += 16)
        for (size_t k = 0; k < 16; ++k)
            body(i + k);
    for (; i < end; ++i)
        body(i);
}

// Scratch memory for one call: up to 64 KiB inside the object (which lives
// in the caller's stack frame), anything larger from the heap. The memory
// lives as long as the object; one request per object.
class Scratch {
  public:
    static constexpr uint64_t kLocalBytes = 64 * 1024;

    // `bytes` bytes aligned to 64 bytes, or null when the heap cannot supply them.
    void* get(uint64_t bytes) {
        if (bytes <= kLocalBytes) return local_;
        if (bytes > SIZE_MAX - 64) return nullptr;
        heap_.reset(std::aligned_alloc(64, (static_cast<size_t>(bytes) + 63) / 64 * 64));
        return heap_.get();
    }

  private:
    struct Free {
        void operator()(void* q) const { std::free(q); }
    };
    alignas(64) unsigned char local_[kLocalBytes];
    std::unique_ptr<void, Free> heap_;
};

} // namespace img_deriv
