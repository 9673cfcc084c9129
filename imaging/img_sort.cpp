/* img_sort.cpp - the keyed instances of the ordered quicksort: keys and a
 * parallel value array exchanged together, values moved bit for bit. */
#include "img_sort.h"

namespace {

template <class V> struct KeyedValues {
    int32_t* keys;
    V* values;
    int32_t key(int32_t i) const { return keys[i]; }
    void exchange(int32_t i, int32_t j) {
        int32_t k = keys[i];
        keys[i] = keys[j];
        keys[j] = k;
        unsigned char v[sizeof(V)];
        memcpy(v, &values[i], sizeof(V));
        memmove(&values[i], &values[j], sizeof(V));
        memcpy(&values[j], v, sizeof(V));
    }
};

template <class V> void sort_keyed(int32_t* keys, uint64_t count, V* values) {
    KeyedValues<V> seq{keys, values};
    img_sort3(seq, count);
}

} // namespace

void img_sort_keys_u8(int32_t* keys, uint64_t count, uint8_t* values) {
    sort_keyed(keys, count, values);
}

void img_sort_keys_s32(int32_t* keys, uint64_t count, int32_t* values) {
    sort_keyed(keys, count, values);
}

void img_sort_keys_f32(int32_t* keys, uint64_t count, float* values) {
    sort_keyed(keys, count, values);
}

void img_sort_keys_f64(int32_t* keys, uint64_t count, double* values) {
    sort_keyed(keys, count, values);
}
