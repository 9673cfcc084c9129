/* img_shift_bits.cpp - one loop per pair of element types; the shifts are
 * done in unsigned arithmetic, so wrapping and sign handling are defined. */
#include "img_shift_bits.h"
#include "img_scalar.h"

#include <float.h>
#include <math.h>
#include <string.h>

#include <type_traits>

namespace {

using namespace img_scalar;

/* The value a source element offers: 32-bit integers for IMG_U8 and
 * IMG_S32, 64-bit for IMG_S64, the float or double itself otherwise. */
template <class S> using Read = std::conditional_t<std::is_same<S, uint8_t>::value, int32_t, S>;

// Shifting as the unsigned type keeps overflow defined: bits moved past the top are dropped, so an
// int32_t 0x40000000 shifted by 1 gives INT32_MIN. The count must stay below the width, which
// count_fits checks before any call.
template <class T> inline T shift_left(T v, int n) {
    using U = std::make_unsigned_t<T>;
    return (T)((U)v << n);
}

/* Arithmetic right shift: the sign is copied into the vacated bits. */
template <class T> inline T shift_right(T v, int n) {
    using U = std::make_unsigned_t<T>;
    // sign is all ones for a negative value and zero otherwise. Flipping before and after a
    // logical shift rounds toward minus infinity: -5 becomes 4, shifts to 2, flips back to -3.
    const U sign = (U)0 - ((U)v >> (sizeof(T) * 8 - 1));
    return (T)((((U)v ^ sign) >> n) ^ sign);
}

/* The output's working value of a (shifted) source value. */
template <class O> struct Working;
template <> struct Working<int32_t> {
    using T = int32_t;
    static T of(int32_t v) { return v; }
    // A 64-bit value keeps only its low 32 bits; floating values go through trunc32, so NaN and
    // out-of-range values give INT32_MIN.
    static T of(int64_t v) { return (int32_t)(uint32_t)(uint64_t)v; }
    static T of(float v) { return trunc32(v); }
    static T of(double v) { return trunc32(v); }
};
// An IMG_U8 output works in 32 bits and is clamped only after the right shift in shift_rows.
template <> struct Working<uint8_t> : Working<int32_t> {};
template <> struct Working<int64_t> {
    using T = int64_t;
    static T of(int32_t v) { return v; }
    static T of(int64_t v) { return v; }
    static T of(float v) { return trunc64(v); }
    static T of(double v) { return trunc64(v); }
};
template <> struct Working<float> {
    using T = float;
    static T of(int32_t v) { return (float)v; }
    // A 64-bit integer rounds to the nearest float by the language conversion; a double goes
    // through nearest32.
    static T of(int64_t v) { return (float)v; }
    static T of(float v) { return v; }
    static T of(double v) { return nearest32(v); }
};
template <> struct Working<double> {
    using T = double;
    static T of(int32_t v) { return v; }
    static T of(int64_t v) { return (double)v; }
    static T of(float v) { return v; }
    static T of(double v) { return v; }
};

// Each row is read as cols * channels scalars. memcpy reads and writes them whatever the alignment
// of the row.
template <class S, class O>
void shift_rows(const img_matrix* a, img_matrix* b, int left, int right) {
    const int64_t n = (int64_t)a->cols * (a->type & IMG_CHANNEL_MASK);
    for (int32_t r = 0; r < a->rows; r++) {
        const uint8_t* in = a->data + (int64_t)r * a->step;
        uint8_t* out = b->data + (int64_t)r * b->step;
        for (int64_t i = 0; i < n; i++) {
            S s;
            memcpy(&s, in + i * (int64_t)sizeof(S), sizeof s);
            Read<S> v = s;
            // Only integer sources are shifted left; a float or double source keeps its value.
            if constexpr (std::is_integral<S>::value) v = shift_left(v, left);
            typename Working<O>::T w = Working<O>::of(v);
            O o;
            if constexpr (std::is_same<O, uint8_t>::value) {
                // Example: a source of 200 shifted left by 2 gives 800; shifted right by 1 that is
                // 400, which clamps to 255.
                w = shift_right(w, right);
                o = (uint8_t)(w < 0 ? 0 : w > 255 ? 255 : w);
            } else if constexpr (std::is_integral<O>::value) {
                o = shift_right(w, right);
            } else {
                // Floating outputs are never shifted right. img_shift_bits passes 0 as the right
                // count for them in any case.
                o = w;
            }
            memcpy(out + i * (int64_t)sizeof(O), &o, sizeof o);
        }
    }
}

typedef void (*ShiftFn)(const img_matrix*, img_matrix*, int, int);

/* Width of the shifts on an element type: 0 for floating types. */
int shift_width(img_type type) {
    // The table is indexed by elem_slot order. The 0 entries mark the floating types, whose counts
    // are not checked.
    static const int kWidth[5] = {32, 32, 0, 64, 0};
    return kWidth[img_scalar::elem_slot(type)];
}

template <class S>
const ShiftFn kShiftFrom[5] = {shift_rows<S, uint8_t>, shift_rows<S, int32_t>, shift_rows<S, float>,
                               shift_rows<S, int64_t>, shift_rows<S, double>};

bool count_fits(int count, int width) {
    // When width is 0 any count passes, because that count is never used.
    return width == 0 || (count >= 0 && count < width);
}

} // namespace

void img_shift_bits(const img_matrix* a, img_matrix** b, img_type type, int left_shift,
                    int right_shift) {
    if (!img_matrix_as_dense((void*)a) || (*b && !img_matrix_as_dense(*b))) return;
    const img_type channels = a->type & IMG_CHANNEL_MASK;
    const img_type out_type = type ? (type & IMG_ELEM_MASK) | channels : a->type & IMG_FORMAT_MASK;
    // When a matrix is given, its own type sets the width for right_shift. Both checks run before
    // img_matrix_reuse, so a rejected count leaves *b untouched.
    const img_type out_elem = *b ? (*b)->type : out_type;
    if (!count_fits(left_shift, shift_width(a->type)) ||
        !count_fits(right_shift, shift_width(out_elem)))
        return;
    img_matrix* out = img_matrix_reuse(*b, a->rows, a->cols, out_type);
    if (!out) return;
    *b = out;

    // The table is indexed by source slot, then by output slot.
    static const ShiftFn* const kShift[5] = {kShiftFrom<uint8_t>, kShiftFrom<int32_t>,
                                             kShiftFrom<float>, kShiftFrom<int64_t>,
                                             kShiftFrom<double>};
    const int width_left = shift_width(a->type), width_right = shift_width(out->type);
    kShift[img_scalar::elem_slot(a->type)][img_scalar::elem_slot(out->type)](
        a, out, width_left ? left_shift : 0, width_right ? right_shift : 0);
}
