// Working blocks: see swt_block.h. Every block starts 64 bytes into its
// allocation; the first word there holds the length of the mapping, or 0
// for a block from malloc.
#include "swt_block.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>

namespace {

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define SWT_BLOCKS_FROM_MALLOC 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define SWT_BLOCKS_FROM_MALLOC 1
#endif

constexpr size_t kHeader = 64;
#ifdef SWT_BLOCKS_FROM_MALLOC
// Under a sanitizer every block comes from malloc, whose bounds it checks.
constexpr size_t kMapFrom = SIZE_MAX;
#else
constexpr size_t kMapFrom = size_t(1) << 20; // smaller blocks come from malloc
#endif
constexpr size_t kHuge = size_t(2) << 20; // huge page size and mapping alignment

size_t& length_word(void* block) {
    return *reinterpret_cast<size_t*>(static_cast<unsigned char*>(block) - kHeader);
}

// A 2 MiB aligned mapping of length bytes (a multiple of kHuge), or null.
void* map_aligned(size_t length) {
    void* raw =
        mmap(nullptr, length + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = (start + kHuge - 1) & ~uintptr_t(kHuge - 1);
    if (aligned > start) munmap(raw, aligned - start);
    if (start + kHuge > aligned)
        munmap(reinterpret_cast<void*>(aligned + length), start + kHuge - aligned);
    void* base = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
    madvise(base, length, MADV_HUGEPAGE); // a refusal only costs speed
#endif
    return base;
}

void* block(size_t bytes, bool zeroed) {
    if (bytes > (SIZE_MAX >> 1)) return nullptr;
    const size_t total = bytes + kHeader;
    unsigned char* base;
    size_t length = 0;
    if (total >= kMapFrom) {
        length = (total + kHuge - 1) & ~(kHuge - 1);
        base = static_cast<unsigned char*>(map_aligned(length));
    } else {
        base = static_cast<unsigned char*>(zeroed ? std::calloc(1, total) : std::malloc(total));
    }
    if (!base) return nullptr;
    void* p = base + kHeader;
    length_word(p) = length;
    return p;
}

} // namespace

void* swt_block_alloc(size_t bytes) {
    return block(bytes, false);
}

void* swt_block_zeroed(size_t bytes) {
    return block(bytes, true); // fresh mappings are zero already
}

void swt_block_free(void* p) {
    if (!p) return;
    const size_t length = length_word(p);
    unsigned char* base = static_cast<unsigned char*>(p) - kHeader;
    if (length)
        munmap(base, length);
    else
        std::free(base);
}

void swt_block_matrix_make(swt_block_matrix* m, int32_t rows, int32_t cols, img_type type,
                           bool zeroed) {
    m->view = img_matrix_view(rows, cols, (type & IMG_ELEM_MASK) | 1, nullptr);
    m->cells = swt_block<uint8_t>(size_t(m->view.rows) * size_t(m->view.step), zeroed);
    m->view.data = m->cells.get();
}
