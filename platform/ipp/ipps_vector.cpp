/* ipps_vector.cpp - the element-wise calls, the reductions and the Hann
 * window, as plain loops in the order the header states. */
#include "ipps.h"

#include <cmath>

namespace {

// Calls with fewer than three pointers pass one twice. Pointers are checked before the length, so
// a null pointer with len 0 still gives ippStsNullPtrErr.
IppStatus status(const void* a, const void* b, const void* c, int len) {
    if (a == nullptr || b == nullptr || c == nullptr) return ippStsNullPtrErr;
    return len <= 0 ? ippStsSizeErr : ippStsNoErr;
}

} // namespace

IppStatus ippsWinHann_32f_I(Ipp32f* src_dst, int len) {
    if (src_dst == nullptr) return ippStsNullPtrErr;
    if (len < 3) return ippStsSizeErr;
    // Dividing by len - 1 makes the window symmetric with both ends 0: for len 5 the step is pi/2
    // and the weights are 0, 0.5, 1, 0.5, 0.
    const double step = 2.0 * M_PI / (len - 1);
    for (int t = 0; t < len; ++t)
        src_dst[t] = static_cast<Ipp32f>(src_dst[t] * (0.5 - 0.5 * std::cos(step * t)));
    return ippStsNoErr;
}

IppStatus ippsConjPerm_32fc(const Ipp32f* src, Ipp32fc* dst, int len) {
    if (IppStatus st = status(src, dst, dst, len); st != ippStsNoErr) return st;
    dst[0] = {src[0], 0.0f};
    /* Even lengths carry the middle bin's real part second; the pairs
     * follow. Odd lengths have no middle bin: the pairs start at once. */
    const Ipp32f* pairs = src + (len % 2 == 0 ? 2 : 1);
    if (len % 2 == 0) dst[len / 2] = {src[1], 0.0f};
    // The bound (len + 1) / 2 covers each pair once. For len 4 with input R0, R2, R1, I1, k is 1
    // only: dst[1] = (R1, I1) and dst[3] = (R1, -I1). For len 1 the loop does not run.
    for (int k = 1; k < (len + 1) / 2; ++k) {
        Ipp32f re = pairs[2 * (k - 1)];
        Ipp32f im = pairs[2 * (k - 1) + 1];
        dst[k] = {re, im};
        dst[len - k] = {re, -im};
    }
    return ippStsNoErr;
}

IppStatus ippsMul_32f(const Ipp32f* src1, const Ipp32f* src2, Ipp32f* dst, int len) {
    if (IppStatus st = status(src1, src2, dst, len); st != ippStsNoErr) return st;
    for (int t = 0; t < len; ++t)
        dst[t] = src1[t] * src2[t];
    return ippStsNoErr;
}

IppStatus ippsMulC_32fc_I(Ipp32fc val, Ipp32fc* src_dst, int len) {
    if (IppStatus st = status(src_dst, src_dst, src_dst, len); st != ippStsNoErr) return st;
    for (int t = 0; t < len; ++t) {
        // Both parts are read before the element is overwritten, because the product is written
        // back in place and each new part needs the old re and im.
        Ipp32f a = src_dst[t].re, b = src_dst[t].im;
        src_dst[t] = {a * val.re - b * val.im, a * val.im + b * val.re};
    }
    return ippStsNoErr;
}

IppStatus ippsPowerSpectr_32fc(const Ipp32fc* src, Ipp32f* dst, int len) {
    if (IppStatus st = status(src, dst, dst, len); st != ippStsNoErr) return st;
    for (int t = 0; t < len; ++t)
        dst[t] = src[t].re * src[t].re + src[t].im * src[t].im;
    return ippStsNoErr;
}

IppStatus ippsMulC_32f_I(Ipp32f val, Ipp32f* src_dst, int len) {
    if (IppStatus st = status(src_dst, src_dst, src_dst, len); st != ippStsNoErr) return st;
    for (int t = 0; t < len; ++t)
        src_dst[t] *= val;
    return ippStsNoErr;
}

IppStatus ippsAddProductC_32f(const Ipp32f* src, Ipp32f val, Ipp32f* src_dst, int len) {
    if (IppStatus st = status(src, src_dst, src_dst, len); st != ippStsNoErr) return st;
    for (int t = 0; t < len; ++t)
        src_dst[t] += src[t] * val;
    return ippStsNoErr;
}

IppStatus ippsMax_32f(const Ipp32f* src, int len, Ipp32f* max) {
    if (IppStatus st = status(src, max, max, len); st != ippStsNoErr) return st;
    // m starts at src[0], so an array of equal values returns that value.
    Ipp32f m = src[0];
    for (int t = 0; t < len; ++t) {
        if (std::isnan(src[t])) {
            /* A NaN anywhere makes the maximum NaN: callers test the result
             * and would otherwise miss a poisoned array. */
            *max = src[t];
            return ippStsNoErr;
        }
        if (src[t] > m) m = src[t];
    }
    *max = m;
    return ippStsNoErr;
}

IppStatus ippsSum_32f(const Ipp32f* src, int len, Ipp32f* sum, IppHintAlgorithm) {
    if (IppStatus st = status(src, sum, sum, len); st != ippStsNoErr) return st;
    // The sum is kept in float and added strictly in order. The hint argument has no effect.
    Ipp32f s = 0.0f;
    for (int t = 0; t < len; ++t)
        s += src[t];
    *sum = s;
    return ippStsNoErr;
}

IppStatus ippsDivC_32f(const Ipp32f* src, Ipp32f val, Ipp32f* dst, int len) {
    if (IppStatus st = status(src, dst, dst, len); st != ippStsNoErr) return st;
    // The zero test runs after the pointer and length checks, so those errors are reported first.
    // A value of -0.0f equals 0.0f and is refused too.
    if (val == 0.0f) return ippStsDivByZeroErr;
    for (int t = 0; t < len; ++t)
        dst[t] = src[t] / val;
    return ippStsNoErr;
}

IppStatus ippsNormDiff_L1_32f(const Ipp32f* src1, const Ipp32f* src2, int len, Ipp32f* norm) {
    if (IppStatus st = status(src1, src2, norm, len); st != ippStsNoErr) return st;
    Ipp32f s = 0.0f;
    // A NaN in either input makes its term NaN, and every later sum stays NaN.
    for (int t = 0; t < len; ++t)
        s += std::fabs(src1[t] - src2[t]);
    *norm = s;
    return ippStsNoErr;
}
