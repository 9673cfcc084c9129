/* img_half.cpp - the five conversion tables, computed by the compiler, and
 * the two conversion loops.
 *
 * Float to half: h = base[f >> 23] + ((f & 0x7FFFFF) >> shift[f >> 23]),
 * then the quiet bit for a NaN whose kept payload is zero. The loops read
 * base and shift from one 32-bit entry, the same numbers side by side.
 * Half to float: exponent[h >> 10] + mantissa[offset[h >> 10] + (h & 0x3FF)].
 */
#include "img_half.h"

#include "img_multiversion.h"

#include <string.h>

namespace {

struct FloatToHalf {
    std::array<uint16_t, 512> base{};
    std::array<uint8_t, 512> shift{};
};

constexpr FloatToHalf float_to_half_tables() {
    FloatToHalf t;
    for (int E = 0; E < 256; E++) {
        const int e = E - 127;
        uint16_t base = 0;
        uint8_t shift = 24;
        if (e < -24) {
            base = 0x0000;
            shift = 24;
        } else if (e <= -15) {
            base = (uint16_t)(0x0400 >> (-e - 14));
            shift = (uint8_t)(-e - 1);
        } else if (e <= 15) {
            base = (uint16_t)((e + 15) << 10);
            shift = 13;
        } else if (E < 255) {
            base = 0x7C00;
            shift = 24;
        } else {
            base = 0x7C00;
            shift = 13;
        }
        t.base[E] = base;
        t.base[E + 256] = (uint16_t)(base | 0x8000);
        t.shift[E] = t.shift[E + 256] = shift;
    }
    return t;
}

constexpr std::array<uint32_t, 64> exponent_table() {
    std::array<uint32_t, 64> t{};
    for (uint32_t E = 1; E < 31; E++) {
        t[E] = E << 23;
        t[32 + E] = 0x80000000u + (E << 23);
    }
    t[31] = 143u << 23;
    t[32] = 0x80000000u;
    t[63] = 0x80000000u + (143u << 23);
    return t;
}

constexpr std::array<uint16_t, 64> offset_table() {
    std::array<uint16_t, 64> t{};
    for (int i = 0; i < 64; i++)
        t[i] = (i == 0 || i == 32) ? 0 : 1024;
    return t;
}

constexpr std::array<uint32_t, 2048> mantissa_table() {
    std::array<uint32_t, 2048> t{};
    for (uint32_t m = 1; m < 1024; m++) {
        uint32_t k = 1;
        while (!((m << k) & 0x400))
            k++;
        t[m] = ((113u - k) << 23) | (((m << k) & 0x3FF) << 13);
    }
    for (uint32_t m = 0; m < 1024; m++)
        t[1024 + m] = (112u << 23) + (m << 13);
    return t;
}

constexpr FloatToHalf kFloatToHalf = float_to_half_tables();

} // namespace

constexpr std::array<uint16_t, 512> img_half_base_table = kFloatToHalf.base;
constexpr std::array<uint8_t, 512> img_half_shift_table = kFloatToHalf.shift;
constexpr std::array<uint32_t, 64> img_half_exponent_table = exponent_table();
constexpr std::array<uint16_t, 64> img_half_offset_table = offset_table();
constexpr std::array<uint32_t, 2048> img_half_mantissa_table = mantissa_table();

namespace {

/* The same tables in 32-bit entries, which vector gathers can read: base
 * and shift side by side, and the offsets widened. */
constexpr std::array<uint32_t, 512> base_and_shift() {
    std::array<uint32_t, 512> t{};
    for (int i = 0; i < 512; i++)
        t[i] = (uint32_t)kFloatToHalf.base[i] | (uint32_t)kFloatToHalf.shift[i] << 16;
    return t;
}

constexpr std::array<uint32_t, 64> wide_offsets() {
    std::array<uint32_t, 64> t{};
    for (int i = 0; i < 64; i++)
        t[i] = offset_table()[i];
    return t;
}

constexpr std::array<uint32_t, 512> kBaseShift = base_and_shift();
constexpr std::array<uint32_t, 64> kOffset = wide_offsets();

} // namespace

/* Built for AVX2 as well (its gathers and per-lane shifts vectorise the
 * lookups), the build picked at load time. The other direction needs two
 * dependent gathers per element, which measure no faster than the plain
 * loop, so it has one build. */
IMG_MULTIVERSIONED
void img_float_to_half(const float* source, uint16_t* destination, uint64_t count) {
    for (uint64_t i = 0; i < count; i++) {
        uint32_t f;
        memcpy(&f, &source[i], sizeof f);
        const uint32_t entry = kBaseShift[f >> 23];
        uint32_t h = (entry & 0xFFFFu) + ((f & 0x7FFFFFu) >> (entry >> 16));
        const uint32_t nan = (f & 0x7FFFFFFFu) > 0x7F800000u;
        const uint32_t payload_lost = (h & 0x3FFu) == 0;
        h |= (nan & payload_lost) << 9;
        destination[i] = (uint16_t)h;
    }
}

void img_half_to_float(const uint16_t* source, float* destination, uint64_t count) {
    for (uint64_t i = 0; i < count; i++) {
        const uint32_t h = source[i];
        const uint32_t n = h >> 10;
        const uint32_t f =
            img_half_exponent_table[n] + img_half_mantissa_table[kOffset[n] + (h & 0x3FFu)];
        memcpy(&destination[i], &f, sizeof f);
    }
}
