/* ipps_memory.cpp - the aligned allocators: 64-byte aligned blocks from
 * aligned_alloc, released with free. */
#include "ipps.h"

#include <cstdint>
#include <cstdlib>

namespace {

constexpr std::size_t kAlign = 64;

void* aligned_block(int len, std::size_t elem) {
    // A len of 0 or less returns null before the multiply, so a negative len is never turned into
    // a huge size_t byte count.
    if (len <= 0) return nullptr;
    std::size_t bytes = static_cast<std::size_t>(len) * elem;
    // aligned_alloc needs a size that is a multiple of the alignment, so the byte count is rounded
    // up to 64: for example, 5 floats are 20 bytes, which become 64.
    bytes = (bytes + kAlign - 1) & ~(kAlign - 1);
    return std::aligned_alloc(kAlign, bytes);
}

} // namespace

Ipp32f* ippsMalloc_32f(int len) {
    return static_cast<Ipp32f*>(aligned_block(len, sizeof(Ipp32f)));
}

Ipp32fc* ippsMalloc_32fc(int len) {
    return static_cast<Ipp32fc*>(aligned_block(len, sizeof(Ipp32fc)));
}

Ipp8u* ippsMalloc_8u(int len) {
    return static_cast<Ipp8u*>(aligned_block(len, 1));
}

void ippsFree(void* ptr) {
    std::free(ptr);
}
