/* real_fft.cpp - RealFft over KissFFT's real transform.
 *
 * A set-up is one block: this record, then KissFFT's configuration (its
 * twiddles and the scratch of the split step), which kiss_fftr_alloc builds
 * in memory we hand it. place() uses the caller's block, create() a heap
 * block that destroy() frees.
 */
#include "real_fft.h"

#include <kiss_fftr.h>

#include <cstdint>
#include <cstdlib>
#include <new>

static_assert(sizeof(kiss_fft_cpx) == sizeof(std::complex<float>),
              "KissFFT bins and std::complex<float> share one layout");

namespace {

constexpr std::size_t kAlign = alignof(std::max_align_t);

std::size_t round_up(std::size_t v) {
    return (v + kAlign - 1) & ~(kAlign - 1);
}

std::size_t kiss_bytes(int n) {
    std::size_t len = 0;
    kiss_fftr_alloc(n, 0, nullptr, &len);
    return len;
}

bool valid_size(int n) {
    return n >= 2 && n % 2 == 0;
}

} // namespace

std::size_t RealFft::footprint(int n) {
    if (!valid_size(n)) return 0;
    return kAlign - 1 + round_up(sizeof(RealFft)) + kiss_bytes(n);
}

RealFft* RealFft::place(int n, void* mem, std::size_t len) {
    std::size_t need = footprint(n);
    if (need == 0 || mem == nullptr || len < need) return nullptr;
    auto base = reinterpret_cast<std::uintptr_t>(mem);
    std::size_t skip = round_up(base) - base;
    auto* bytes = static_cast<unsigned char*>(mem) + skip;
    std::size_t kiss_len = len - skip - round_up(sizeof(RealFft));
    kiss_fftr_cfg cfg = kiss_fftr_alloc(n, 0, bytes + round_up(sizeof(RealFft)), &kiss_len);
    if (cfg == nullptr) return nullptr;
    auto* fft = new (bytes) RealFft();
    fft->n_ = n;
    fft->cfg_ = cfg;
    return fft;
}

RealFft* RealFft::create(int n) {
    std::size_t need = footprint(n);
    if (need == 0) return nullptr;
    void* mem = std::malloc(need);
    if (mem == nullptr) return nullptr;
    RealFft* fft = place(n, mem, need);
    if (fft == nullptr) {
        std::free(mem);
        return nullptr;
    }
    /* place() put the record at the first aligned address; malloc's blocks
     * are already aligned, so the record starts the block. */
    return fft;
}

void RealFft::destroy(RealFft* fft) {
    if (fft == nullptr) return;
    fft->~RealFft();
    std::free(fft);
}

void RealFft::forward(const float* in, std::complex<float>* out) {
    kiss_fftr(cfg_, in, reinterpret_cast<kiss_fft_cpx*>(out));
}
