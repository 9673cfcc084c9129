/* img_array.cpp - growable arrays: growth by half, one realloc per growth.
 *
 * Byte counts are 64-bit products, so no capacity can yield a short block;
 * a growth that cannot be had leaves the array as it was.
 */
#include "img_array.h"

#include <stdlib.h>
#include <string.h>

img_array* img_array_create(int elem_size, int capacity) {
    if (elem_size < 1) return nullptr;
    if (capacity < 2) capacity = 2;
    uint64_t bytes = (uint64_t)elem_size * (uint64_t)capacity;
    if (bytes > SIZE_MAX) return nullptr;
    img_array* a = (img_array*)malloc(sizeof(img_array));
    if (!a) return nullptr;
    a->data = (uint8_t*)malloc((size_t)bytes);
    if (!a->data) {
        free(a);
        return nullptr;
    }
    a->count = 0;
    a->capacity = capacity;
    a->elem_size = elem_size;
    return a;
}

int img_array_append(img_array* a, const void* elem) {
    if (a->count >= a->capacity) {
        if (a->capacity == INT32_MAX) return -1;
        int64_t grown = (int64_t)a->capacity * 3 / 2;
        if (grown < (int64_t)a->capacity + 1) grown = (int64_t)a->capacity + 1;
        if (grown > INT32_MAX) grown = INT32_MAX;
        uint8_t* data = (uint8_t*)realloc(a->data, (size_t)grown * (size_t)a->elem_size);
        if (!data) return -1;
        a->data = data;
        a->capacity = (int32_t)grown;
    }
    memcpy(a->data + (size_t)a->count * (size_t)a->elem_size, elem, (size_t)a->elem_size);
    a->count++;
    return 0;
}

void img_array_clear_storage(img_array* a) {
    memset(a->data, 0, (size_t)a->capacity * (size_t)a->elem_size);
}

void img_array_reset(img_array* a) {
    a->count = 0;
}

void img_array_destroy(img_array* a) {
    if (!a) return;
    free(a->data);
    free(a);
}
