// 32-bit two's-complement arithmetic, written out so that the results the
// detector relies on are defined for every input (wrapping sums and
// products). Conversions between element types are imaging's (img_convert.h).
#ifndef SWT_WRAP_H
#define SWT_WRAP_H

#include <cstdint>

inline int32_t swt_wadd(int32_t a, int32_t b) {
    return int32_t(uint32_t(a) + uint32_t(b));
}
inline int32_t swt_wsub(int32_t a, int32_t b) {
    return int32_t(uint32_t(a) - uint32_t(b));
}
inline int32_t swt_wmul(int32_t a, int32_t b) {
    return int32_t(uint32_t(a) * uint32_t(b));
}

// The gradient (gx, gy) points back against (gx0, gy0) to within atan(4/7):
// 4 dot < 7 cross < -4 dot, all in wrapping 32-bit arithmetic.
inline bool swt_opposed(int32_t gx0, int32_t gy0, int32_t gx, int32_t gy) {
    const int32_t dot = swt_wadd(swt_wmul(gx0, gx), swt_wmul(gy0, gy));
    const int32_t cross = swt_wsub(swt_wmul(gy0, gx), swt_wmul(gx0, gy));
    const int32_t dot4 = swt_wmul(4, dot), cross7 = swt_wmul(7, cross);
    return dot4 < cross7 && cross7 < swt_wsub(0, dot4);
}

#endif
