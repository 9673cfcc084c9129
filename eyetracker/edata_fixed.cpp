/* Fixed-point conversions of edata: f16 is a signed 16.16 value in 32 bits,
 * f42 a signed 22.42 value in 64 bits. Encoding truncates toward zero;
 * a scaled value outside the signed range of the width, and NaN, become the
 * most negative value of the width (which decodes as -32768.0 or -2^21: a
 * sign flip for large positive values that peers may rely on). The range
 * test comes before the conversion, so no out-of-range cast is ever made.
 * Decoding is exact for f16 and rounds to the nearest double for f42. */
#include "edata.h"

#include <math.h>

int32_t edata_f16_from_double(double v) {
    double scaled = v * 65536.0;
    if (!(scaled > -2147483649.0 && scaled < 2147483648.0)) return INT32_MIN;
    return (int32_t)scaled;
}

int64_t edata_f42_from_double(double v) {
    double scaled = v * 4398046511104.0; // 2^42
    // -2^63 is exactly representable and in range; 2^63 is not.
    if (!(scaled >= -9223372036854775808.0 && scaled < 9223372036854775808.0)) return INT64_MIN;
    return (int64_t)scaled;
}

double edata_f16_to_double(int32_t raw) {
    return ldexp((double)raw, -16);
}

double edata_f42_to_double(int64_t raw) {
    return ldexp((double)raw, -42);
}
