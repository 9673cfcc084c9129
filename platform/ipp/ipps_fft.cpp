/* ipps_fft.cpp - the real FFT calls: size query, set-up in caller memory
 * and the forward transform in packed form.
 *
 * The set-up memory holds a small record (the order) followed by a
 * RealFft built in place, so the set-up needs no memory of its own and no
 * release: it ends with the caller's block. The work buffer receives the
 * n/2 + 1 bins before they are packed.
 */
#include "ipps.h"
#include "real_fft.h"

#include <complex>
#include <cstdint>
#include <new>

struct IppsFFTSpec_R_32f {
    int order;
    RealFft* fft; /* inside the same set-up memory */
};

namespace {

constexpr int kMaxOrder = 16;
constexpr std::size_t kAlign = alignof(std::max_align_t);

std::size_t round_up(std::size_t v) {
    return (v + kAlign - 1) & ~(kAlign - 1);
}

IppStatus check_order_flag(int order, int flag) {
    if (order < 1 || order > kMaxOrder || flag != ippFftNoScaling) return ippStsBadArgErr;
    return ippStsNoErr;
}

std::size_t spec_bytes(int order) {
    return kAlign - 1 + round_up(sizeof(IppsFFTSpec_R_32f)) + RealFft::footprint(1 << order);
}

std::size_t work_bytes(int order) {
    return (static_cast<std::size_t>(1 << (order - 1)) + 1) * sizeof(std::complex<float>);
}

} // namespace

IppStatus ippsFFTGetSize_R_32f(int order, int flag, IppHintAlgorithm, int* spec_size,
                               int* spec_buffer_size, int* buffer_size) {
    if (spec_size == nullptr || spec_buffer_size == nullptr || buffer_size == nullptr)
        return ippStsNullPtrErr;
    if (IppStatus st = check_order_flag(order, flag); st != ippStsNoErr) return st;
    *spec_size = static_cast<int>(spec_bytes(order));
    *spec_buffer_size = 0;
    *buffer_size = static_cast<int>(work_bytes(order));
    return ippStsNoErr;
}

IppStatus ippsFFTInit_R_32f(IppsFFTSpec_R_32f** spec, int order, int flag, IppHintAlgorithm,
                            Ipp8u* spec_mem, Ipp8u*) {
    if (spec == nullptr || spec_mem == nullptr) return ippStsNullPtrErr;
    if (IppStatus st = check_order_flag(order, flag); st != ippStsNoErr) return st;
    auto base = reinterpret_cast<std::uintptr_t>(spec_mem);
    Ipp8u* start = spec_mem + (round_up(base) - base);
    Ipp8u* fft_mem = start + round_up(sizeof(IppsFFTSpec_R_32f));
    std::size_t fft_len = spec_bytes(order) - static_cast<std::size_t>(fft_mem - spec_mem);
    RealFft* fft = RealFft::place(1 << order, fft_mem, fft_len);
    if (fft == nullptr) return ippStsSizeErr;
    *spec = new (start) IppsFFTSpec_R_32f{order, fft};
    return ippStsNoErr;
}

IppStatus ippsFFTFwd_RToPerm_32f(const Ipp32f* src, Ipp32f* dst, const IppsFFTSpec_R_32f* spec,
                                 Ipp8u* buffer) {
    if (src == nullptr || dst == nullptr || spec == nullptr || buffer == nullptr)
        return ippStsNullPtrErr;
    int n = 1 << spec->order;
    auto* bins = reinterpret_cast<std::complex<float>*>(buffer);
    spec->fft->forward(src, bins);
    dst[0] = bins[0].real();
    dst[1] = bins[n / 2].real();
    for (int k = 1; k < n / 2; ++k) {
        dst[2 * k] = bins[k].real();
        dst[2 * k + 1] = bins[k].imag();
    }
    return ippStsNoErr;
}
