/* ipps.h - the vector and FFT calls the noise detector is written against.
 *
 * Exactly the calls that detector makes, with the behaviour it relies on,
 * built over RealFft and plain loops. Every pointer argument must be valid
 * for the length given; a null pointer or a length of 0 or less gives a
 * negative status and writes nothing (the allocators return null instead).
 * All calls run on the caller's thread; an FFT set-up holds scratch,
 * so it belongs to one owner and is never used by two threads at once.
 * Floating-point steps are done in float unless a line says otherwise.
 */
#ifndef IPPS_H
#define IPPS_H

#ifdef __cplusplus
extern "C" {
#endif

typedef unsigned char Ipp8u;
typedef float Ipp32f;
typedef struct {
    Ipp32f re;
    Ipp32f im;
} Ipp32fc;

/* 0 for success; negative values are errors. */
typedef int IppStatus;
enum {
    ippStsNoErr = 0,
    ippStsBadArgErr = -5,  /* an FFT order outside 1..16 or a flag other than 8 */
    ippStsSizeErr = -6,    /* a length of 0 or less (or too short for the call) */
    ippStsNullPtrErr = -8, /* a pointer that must not be null is null */
    ippStsDivByZeroErr = -10
};

/* The hint argument: how the caller trades accuracy for speed. Every call
 * here computes the same way whatever the hint. */
typedef enum { ippAlgHintNone = 0, ippAlgHintFast = 1, ippAlgHintAccurate = 2 } IppHintAlgorithm;

/* The FFT flag accepted: the forward transform is not scaled. */
enum { ippFftNoScaling = 8 };

/* An FFT set-up built by ippsFFTInit_R_32f inside caller memory. */
typedef struct IppsFFTSpec_R_32f IppsFFTSpec_R_32f;

/* Buffers aligned to 64 bytes holding len elements; null when len <= 0 or
 * memory runs out. Release each with ippsFree; ippsFree(null) does nothing. */
Ipp32f* ippsMalloc_32f(int len);
Ipp32fc* ippsMalloc_32fc(int len);
Ipp8u* ippsMalloc_8u(int len);
void ippsFree(void* ptr);

/* Multiplies src_dst[t] in place by the symmetric Hann window
 * 0.5 - 0.5 cos(2 pi t / (len - 1)), computed in double and rounded once.
 * len must be at least 3. */
IppStatus ippsWinHann_32f_I(Ipp32f* src_dst, int len);

/* Sizes for a real FFT of 2^order points (order 1..16, flag 8 only):
 * spec_size bytes of set-up memory (the set-up is built inside it),
 * spec_buffer_size 0 (no set-up buffer is needed) and buffer_size bytes of
 * work buffer (room for the 2^(order-1) + 1 bins). */
IppStatus ippsFFTGetSize_R_32f(int order, int flag, IppHintAlgorithm hint, int* spec_size,
                               int* spec_buffer_size, int* buffer_size);

/* Builds the set-up inside spec_mem (spec_size bytes from ippsFFTGetSize_R_32f,
 * left to the caller to release after the last use) and stores its handle in
 * *spec. spec_buffer is not used and may be null. */
IppStatus ippsFFTInit_R_32f(IppsFFTSpec_R_32f** spec, int order, int flag, IppHintAlgorithm hint,
                            Ipp8u* spec_mem, Ipp8u* spec_buffer);

/* Unscaled forward transform of the 2^order samples of src, written to dst
 * (2^order floats) packed as R0, R(n/2), R1, I1, R2, I2, ..., R(n/2-1),
 * I(n/2-1). buffer is the work buffer of the size query. */
IppStatus ippsFFTFwd_RToPerm_32f(const Ipp32f* src, Ipp32f* dst, const IppsFFTSpec_R_32f* spec,
                                 Ipp8u* buffer);

/* Reads the first len values of src as the packed form (as above) of a
 * len-point transform and writes the len complex bins: dst[0] = (R0, 0),
 * dst[len/2] = (R(len/2), 0) for even len, dst[k] = (Rk, Ik) and
 * dst[len - k] = (Rk, -Ik) for the others. */
IppStatus ippsConjPerm_32fc(const Ipp32f* src, Ipp32fc* dst, int len);

/* dst[t] = src1[t] * src2[t]. */
IppStatus ippsMul_32f(const Ipp32f* src1, const Ipp32f* src2, Ipp32f* dst, int len);

/* src_dst[t] *= val (complex product: re = a c - b d, im = a d + b c). */
IppStatus ippsMulC_32fc_I(Ipp32fc val, Ipp32fc* src_dst, int len);

/* dst[t] = re^2 + im^2 of src[t]. */
IppStatus ippsPowerSpectr_32fc(const Ipp32fc* src, Ipp32f* dst, int len);

/* src_dst[t] *= val. */
IppStatus ippsMulC_32f_I(Ipp32f val, Ipp32f* src_dst, int len);

/* src_dst[t] += src[t] * val (the product rounded before the sum). */
IppStatus ippsAddProductC_32f(const Ipp32f* src, Ipp32f val, Ipp32f* src_dst, int len);

/* *max = the largest of the len values; NaN when any of them is NaN. */
IppStatus ippsMax_32f(const Ipp32f* src, int len, Ipp32f* max);

/* *sum = the len values added in order. */
IppStatus ippsSum_32f(const Ipp32f* src, int len, Ipp32f* sum, IppHintAlgorithm hint);

/* dst[t] = src[t] / val. With val 0 nothing is written and the result is
 * ippStsDivByZeroErr (-10). */
IppStatus ippsDivC_32f(const Ipp32f* src, Ipp32f val, Ipp32f* dst, int len);

/* *norm = sum of |src1[t] - src2[t]|, added in order (NaN when any term is). */
IppStatus ippsNormDiff_L1_32f(const Ipp32f* src1, const Ipp32f* src2, int len, Ipp32f* norm);

#ifdef __cplusplus
}
#endif

#endif
