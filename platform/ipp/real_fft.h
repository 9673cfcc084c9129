/* real_fft.h - the one real-input FFT layer of the runtime.
 *
 * RealFft(n) computes the unscaled forward transform of n real samples,
 * X[k] = sum over t of x[t] * e^(-2 pi i k t / n), for the n/2 + 1 bins
 * k = 0 .. n/2 (the others are their conjugates). n must be even and at
 * least 2. The work is KissFFT's real transform: a complex transform of n/2
 * points (radices 4, 2, 3, 5 and generic) followed by the split step; its
 * twiddles are double-precision cosines and sines stored as floats.
 *
 * A set-up holds scratch that forward() writes: it belongs to one owner and
 * is never used by two threads at once. Set-ups of different owners are
 * independent. Nothing allocates after construction.
 */
#ifndef REAL_FFT_H
#define REAL_FFT_H

#include <complex>
#include <cstddef>

struct kiss_fftr_state;

class RealFft {
  public:
    /* Bytes a set-up of n points needs when it is built in caller memory
     * with place(), alignment slack included; 0 when n is not even or is
     * below 2. */
    static std::size_t footprint(int n);

    /* Builds a set-up of n points inside mem (len bytes, any alignment). No
     * allocation: the set-up lives exactly as long as mem and needs no
     * release. Null when n is invalid, mem is null or len < footprint(n). */
    static RealFft* place(int n, void* mem, std::size_t len);

    /* A set-up of n points on the heap, released with destroy(). Null when n
     * is invalid or memory runs out. */
    static RealFft* create(int n);

    /* Releases a set-up from create(); destroy(nullptr) does nothing. */
    static void destroy(RealFft* fft);

    int size() const { return n_; }

    /* Writes the n/2 + 1 unscaled bins of in (n samples) to out. in and out
     * must not overlap. */
    void forward(const float* in, std::complex<float>* out);

    RealFft(const RealFft&) = delete;
    RealFft& operator=(const RealFft&) = delete;

  private:
    RealFft() = default;
    ~RealFft() = default;

    int n_ = 0;
    kiss_fftr_state* cfg_ = nullptr; /* inside the same block as this record */
};

#endif
