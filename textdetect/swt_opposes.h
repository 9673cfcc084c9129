// The opposition test of a ray's contact over 16-bit derivative pairs.
#ifndef SWT_OPPOSES_H
#define SWT_OPPOSES_H

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "swt_wrap.h"

// Some gradient of the 3 x 3 block of pairs whose top-left pair is p (rows
// pitch pairs apart; gx in the low, gy in the high half) points back against
// (gx0, gy0) to within atan(4/7): swt_opposed for each. Every product and
// sum fits 32 bits here (|g| <= 32767), and 4 dot and 7 cross wrap as in
// the scalar test. The pair right of each block row is read too (and
// ignored): the row must have one.
inline bool swt_opposes_pairs(int32_t gx0, int32_t gy0, const uint32_t* p, int64_t pitch) {
#if defined(__SSE2__)
    // Lanes hold (gx, gy) as the low and high halves of each 32 bits: one
    // multiply-add gives gx0 gx + gy0 gy, another gy0 gx - gx0 gy.
    const __m128i along =
        _mm_set1_epi32(int32_t(uint32_t(uint16_t(gx0)) | uint32_t(uint16_t(gy0)) << 16));
    const __m128i across =
        _mm_set1_epi32(int32_t(uint32_t(uint16_t(gy0)) | uint32_t(uint16_t(-gx0)) << 16));
    __m128i any = _mm_setzero_si128();
    for (int j = 0; j < 3; ++j) {
        const __m128i g = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + j * pitch));
        const __m128i dot = _mm_madd_epi16(g, along), cross = _mm_madd_epi16(g, across);
        const __m128i dot4 = _mm_slli_epi32(dot, 2);
        const __m128i cross7 = _mm_sub_epi32(_mm_slli_epi32(cross, 3), cross);
        const __m128i ok =
            _mm_and_si128(_mm_cmplt_epi32(dot4, cross7),
                          _mm_cmplt_epi32(cross7, _mm_sub_epi32(_mm_setzero_si128(), dot4)));
        any = _mm_or_si128(any, ok);
    }
    return (_mm_movemask_epi8(any) & 0x0fff) != 0; // the fourth lane is the extra pair
#else
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            const uint32_t v = p[j * pitch + i];
            if (swt_opposed(gx0, gy0, int16_t(v & 0xffff), int16_t(v >> 16))) return true;
        }
    return false;
#endif
}

#endif
