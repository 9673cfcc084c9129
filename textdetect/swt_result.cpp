// Reading and releasing the detector's result array. These are called by
// scripts, so unlike the rest of the array code they check what they get.
#include "swt.h"

extern "C" {

int32_t swt_len(const img_array* result) {
    return result ? result->count : 0;
}

img_rect* swt_get(const img_array* result, int32_t index) {
    if (!result || index < 0 || index >= result->count) return nullptr;
    unsigned char* base = reinterpret_cast<unsigned char*>(result->data);
    return reinterpret_cast<img_rect*>(base + int64_t(index) * int64_t(result->elem_size));
}

void swt_free(img_array* result) {
    if (result) img_array_destroy(result);
}

} // extern "C"
