/* img_half.h - converting between 32-bit floats and 16-bit halves.
 *
 * Both directions work on bit patterns only, through five constant tables
 * built at compile time (no initialisation step, no floating-point
 * arithmetic and no branch per element).
 *
 * Half to float is exact for all 65,536 patterns: zeros keep their sign,
 * subnormal halves become normal floats, infinities stay infinite, NaNs
 * keep sign and payload.
 *
 * Float to half truncates toward zero, never rounding up: magnitudes of
 * 65536 and above become infinity, 65504 up to 65536 give 65504, 2^-24 up to
 * 2^-14 give subnormal halves, smaller ones zero, each with the float's
 * sign. A NaN stays a NaN: its top 10 payload bits are kept, and when those
 * are all zero the quiet bit 0x0200 is set, so no NaN turns into infinity
 * and every half still converts to float and back unchanged.
 *
 * Both convert count elements in ascending order; a count of 0 touches
 * nothing. The buffers hold count elements each and do not overlap.
 */
#ifndef ORMIX_IMG_HALF_H
#define ORMIX_IMG_HALF_H

#include <stdint.h>

#include <array>

/* Indexed by the top 9 bits of a float (sign and exponent). */
extern const std::array<uint16_t, 512> img_half_base_table;
extern const std::array<uint8_t, 512> img_half_shift_table;
/* Indexed by the top 6 bits of a half (sign and exponent). */
extern const std::array<uint32_t, 64> img_half_exponent_table;
extern const std::array<uint16_t, 64> img_half_offset_table;
/* Indexed by an offset-table entry + the low 10 bits of a half. */
extern const std::array<uint32_t, 2048> img_half_mantissa_table;

void img_float_to_half(const float* source, uint16_t* destination, uint64_t count);
void img_half_to_float(const uint16_t* source, float* destination, uint64_t count);

#endif
