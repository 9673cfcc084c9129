// Element types of the derivative filter: how each is read, the arithmetic it
// is computed in, and how a result is stored into each output element type.
//
// Integer working values are held unsigned (uint32_t for 8- and 32-bit
// elements, uint64_t for 64-bit ones) so that sums, differences and products
// wrap in two's complement without undefined behaviour; they are read back as
// signed only when stored. Float working values are float or double, each
// operation rounded to nearest as written (the build keeps fused multiply-add
// off). Float-to-integer stores truncate toward zero; NaN and values whose
// truncation leaves the target's range store the target's most negative value.
// The only saturating store is into 8-bit elements: a signed 32-bit value
// clamped to 0..255 (from 64-bit integers, the low 32 bits first).
#pragma once

#include <cstdint>
#include <limits>

namespace img_deriv {

// The five element types, as the filter's loops are selected by them.
enum class Elem { U8, S32, F32, S64, F64 };

template <class T> struct ElemTraits;
template <> struct ElemTraits<uint8_t> { using Work = uint32_t; };
template <> struct ElemTraits<int32_t> { using Work = uint32_t; };
template <> struct ElemTraits<float> { using Work = float; };
template <> struct ElemTraits<int64_t> { using Work = uint64_t; };
template <> struct ElemTraits<double> { using Work = double; };

// The working type an element type is computed in.
template <class T> using Work = typename ElemTraits<T>::Work;

// Reads an element into its working type (8-bit elements widen without sign).
template <class T> inline Work<T> load(T v) {
    return static_cast<Work<T>>(v);
}

// Truncation toward zero into signed 32 or 64 bits; NaN and out-of-range
// values give the most negative value. Every float widens exactly to double,
// and the bounds are exact doubles.
template <class F> inline int32_t trunc_s32(F v) {
    const double d = v;
    return (d > -2147483649.0 && d < 2147483648.0) ? static_cast<int32_t>(v)
                                                   : std::numeric_limits<int32_t>::min();
}
template <class F> inline int64_t trunc_s64(F v) {
    const double d = v;
    return (d >= -9223372036854775808.0 && d < 9223372036854775808.0)
               ? static_cast<int64_t>(v)
               : std::numeric_limits<int64_t>::min();
}

inline uint8_t clamp_u8(int32_t v) {
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// Store<Out>::from(w) converts a working value of any working type into an
// element of type Out.
template <class Out> struct Store;

template <> struct Store<uint8_t> {
    static uint8_t from(uint32_t w) { return clamp_u8(static_cast<int32_t>(w)); }
    static uint8_t from(uint64_t w) {
        return clamp_u8(static_cast<int32_t>(static_cast<uint32_t>(w)));
    }
    static uint8_t from(float w) { return clamp_u8(trunc_s32(w)); }
    static uint8_t from(double w) { return clamp_u8(trunc_s32(w)); }
};

template <> struct Store<int32_t> {
    static int32_t from(uint32_t w) { return static_cast<int32_t>(w); }
    static int32_t from(uint64_t w) { return static_cast<int32_t>(static_cast<uint32_t>(w)); }
    static int32_t from(float w) { return trunc_s32(w); }
    static int32_t from(double w) { return trunc_s32(w); }
};

template <> struct Store<float> {
    static float from(uint32_t w) { return static_cast<float>(static_cast<int32_t>(w)); }
    static float from(uint64_t w) { return static_cast<float>(static_cast<int64_t>(w)); }
    static float from(float w) { return w; }
    static float from(double w) { return static_cast<float>(w); }
};

template <> struct Store<int64_t> {
    static int64_t from(uint32_t w) { return static_cast<int32_t>(w); }
    static int64_t from(uint64_t w) { return static_cast<int64_t>(w); }
    static int64_t from(float w) { return trunc_s64(w); }
    static int64_t from(double w) { return trunc_s64(w); }
};

template <> struct Store<double> {
    static double from(uint32_t w) { return static_cast<int32_t>(w); }
    static double from(uint64_t w) { return static_cast<double>(static_cast<int64_t>(w)); }
    static double from(float w) { return w; }
    static double from(double w) { return w; }
};

template <class Out, class W> inline Out store(W w) {
    return Store<Out>::from(w);
}

// Calls fn(Tag<In>{}, Tag<Out>{}) with the C++ element types of the pair, so
// that each of the 25 pairs gets its own instantiation of the loops and the
// element types are decided once per call, never per element.
template <class T> struct Tag { using type = T; };

template <class Fn, class In> void with_out(Elem out, Fn& fn) {
    switch (out) {
    case Elem::U8:
        fn(Tag<In>{}, Tag<uint8_t>{});
        return;
    case Elem::S32:
        fn(Tag<In>{}, Tag<int32_t>{});
        return;
    case Elem::F32:
        fn(Tag<In>{}, Tag<float>{});
        return;
    case Elem::S64:
        fn(Tag<In>{}, Tag<int64_t>{});
        return;
    case Elem::F64:
        fn(Tag<In>{}, Tag<double>{});
        return;
    }
}

template <class Fn> void with_pair(Elem in, Elem out, Fn&& fn) {
    switch (in) {
    case Elem::U8:
        with_out<Fn, uint8_t>(out, fn);
        return;
    case Elem::S32:
        with_out<Fn, int32_t>(out, fn);
        return;
    case Elem::F32:
        with_out<Fn, float>(out, fn);
        return;
    case Elem::S64:
        with_out<Fn, int64_t>(out, fn);
        return;
    case Elem::F64:
        with_out<Fn, double>(out, fn);
        return;
    }
}

} // namespace img_deriv
