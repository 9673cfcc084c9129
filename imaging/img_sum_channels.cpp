/* img_sum_channels.cpp - one loop per pair of source and output types.
 *
 * Integer pairs add in unsigned arithmetic of the working width: keeping
 * low bits after every channel or once at the end gives the same bits, so
 * their loops add freely and store once. Floating pairs convert the running
 * sum after every channel, in channel order, exactly as stated.
 */
#include "img_sum_channels.h"
#include "img_scalar.h"

#include "img_multiversion.h"

#include <float.h>
#include <math.h>
#include <string.h>

#include <type_traits>

namespace {

template <class T> constexpr bool kFloating = std::is_floating_point<T>::value;

/* The working type of a pair. */
template <class A, class B>
using Work = std::conditional_t<
    std::is_same<A, double>::value || std::is_same<B, double>::value, double,
    std::conditional_t<
        std::is_same<A, float>::value || std::is_same<B, float>::value, float,
        std::conditional_t<std::is_same<A, int64_t>::value || std::is_same<B, int64_t>::value,
                           int64_t, int32_t>>>;

using namespace img_scalar;

/* A floating working sum stored into the output type. */
template <class O, class W> inline O store_floating(W sum) {
    if constexpr (std::is_same<O, W>::value)
        return sum;
    else if constexpr (std::is_same<O, double>::value)
        return sum;
    else if constexpr (std::is_same<O, float>::value)
        return nearest32(sum);
    else if constexpr (std::is_same<O, int64_t>::value)
        return trunc64(sum);
    else if constexpr (std::is_same<O, int32_t>::value)
        return trunc32(sum);
    else
        return (uint8_t)(uint32_t)trunc32(sum);
}

template <class S, class O, int C> struct Rows {
    using W = Work<S, O>;

    static O element(const S* x, int32_t channels) {
        const int32_t n = C > 0 ? C : channels;
        if constexpr (kFloating<W>) {
            O acc = 0;
            for (int32_t k = 0; k < n; k++)
                acc = store_floating<O>((W)acc + (W)x[k]);
            return acc;
        } else {
            using U = std::make_unsigned_t<W>;
            U sum = 0;
            for (int32_t k = 0; k < n; k++)
                sum += (U)(W)x[k];
            return (O)(std::make_unsigned_t<O>)sum; /* low bits of the output width */
        }
    }
};

template <class S, class O, int C>
IMG_MULTIVERSIONED void run(const img_matrix* src, img_matrix* out, int32_t channels) {
    const int64_t stride = C > 0 ? C : channels; /* a constant the loop can be built for */
    for (int32_t r = 0; r < src->rows; r++) {
        const S* in = (const S*)(src->data + (int64_t)r * src->step);
        O* o = (O*)(out->data + (int64_t)r * out->step);
        for (int32_t c = 0; c < src->cols; c++)
            o[c] = Rows<S, O, C>::element(in + c * stride, channels);
    }
}

template <class S, class O> void sum_rows(const img_matrix* src, img_matrix* out) {
    const int32_t channels = (int32_t)(src->type & IMG_CHANNEL_MASK);
    switch (channels) {
    case 1:
        run<S, O, 1>(src, out, 1);
        break;
    case 2:
        run<S, O, 2>(src, out, 2);
        break;
    case 3:
        run<S, O, 3>(src, out, 3);
        break;
    case 4:
        run<S, O, 4>(src, out, 4);
        break;
    default:
        run<S, O, 0>(src, out, channels);
        break;
    }
}

typedef void (*SumFn)(const img_matrix*, img_matrix*);

template <class S>
const SumFn kSumFrom[5] = {sum_rows<S, uint8_t>, sum_rows<S, int32_t>, sum_rows<S, float>,
                           sum_rows<S, int64_t>, sum_rows<S, double>};

} // namespace

void img_sum_channels(const img_matrix* source, img_matrix** output, img_type type) {
    if (!img_matrix_as_dense((void*)source) || (*output && !img_matrix_as_dense(*output))) return;
    static const img_type kElem[5] = {IMG_U8, IMG_S32, IMG_F32, IMG_S64, IMG_F64};
    const img_type src_elem = kElem[img_scalar::elem_slot(source->type)];
    const img_type elem = type ? type & IMG_ELEM_MASK : src_elem == IMG_U8 ? IMG_S32 : src_elem;
    img_matrix* out = img_matrix_reuse(*output, source->rows, source->cols, elem | 1);
    if (!out) return;
    *output = out;

    static const SumFn* const kSum[5] = {kSumFrom<uint8_t>, kSumFrom<int32_t>, kSumFrom<float>,
                                         kSumFrom<int64_t>, kSumFrom<double>};
    kSum[img_scalar::elem_slot(source->type)][img_scalar::elem_slot(out->type)](source, out);
}
