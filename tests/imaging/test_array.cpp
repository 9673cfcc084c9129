// Growable arrays: minimum capacity, growth by half, values surviving growth,
// clear and reset.
#include "img_array.h"

#include <gtest/gtest.h>

#include <string.h>
#include <vector>

namespace {

// Requested capacities below 2, zero and negatives included, become 2, and larger ones are kept.
// An element size of 0 gives nullptr, and destroying nullptr is accepted.
TEST(ImgArray, CreateRaisesCapacityToTwo) {
    const struct {
        int elem_size, requested, capacity;
    } cases[] = {{16, 0, 2}, {16, -5, 2}, {4, 1, 2}, {8, 5, 5}, {20, 64, 64}};
    for (const auto& c : cases) {
        img_array* a = img_array_create(c.elem_size, c.requested);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->count, 0);
        EXPECT_EQ(a->capacity, c.capacity) << c.requested;
        EXPECT_EQ(a->elem_size, c.elem_size);
        img_array_destroy(a);
    }
    EXPECT_EQ(img_array_create(0, 4), nullptr);
    img_array_destroy(nullptr);
}

// Capacity after each append, from three starting capacities.
TEST(ImgArray, GrowsByHalfAndKeepsValues) {
    // Growth happens only when an append finds the array full, to capacity + capacity / 2 in
    // integer arithmetic: 2 -> 3 -> 4 -> 6 -> 9 -> 13 -> 19, and 5 -> 7 -> 10 -> 15.
    const struct {
        int start;
        std::vector<int> capacities; // after the 1st, 2nd, ... append
    } cases[] = {
        {2, {2, 2, 3, 4, 6, 6, 9, 9, 9, 13, 13, 13, 13, 19}},
        {5, {5, 5, 5, 5, 5, 7, 7, 10, 10, 10, 15}},
        {64, std::vector<int>(64, 64)},
    };
    for (const auto& c : cases) {
        img_array* a = img_array_create((int)sizeof(int64_t), c.start);
        ASSERT_NE(a, nullptr);
        std::vector<int> seen;
        // With start 64 there is one append more than listed: the 65th grows 64 to 96.
        int n = (int)c.capacities.size() + (c.start == 64 ? 1 : 0);
        for (int i = 0; i < n; i++) {
            // A distinct value per index shows that growth copies every element to its own place.
            int64_t v = 1000003LL * i - 7;
            EXPECT_EQ(img_array_append(a, &v), 0);
            seen.push_back(a->capacity);
        }
        if (c.start == 64) {
            EXPECT_EQ(seen.back(), 96);
        }
        // This drops the extra 96, which was checked on its own.
        seen.resize(c.capacities.size());
        EXPECT_EQ(seen, c.capacities) << "start " << c.start;
        ASSERT_EQ(a->count, n);
        for (int i = 0; i < n; i++) {
            int64_t v;
            memcpy(&v, a->data + (size_t)i * 8, 8);
            EXPECT_EQ(v, 1000003LL * i - 7) << i;
        }
        img_array_destroy(a);
    }
}

TEST(ImgArray, ClearStorageKeepsCountAndResetReusesStorage) {
    img_array* a = img_array_create(4, 3);
    ASSERT_NE(a, nullptr);
    for (int32_t v : {7, 8, 9})
        img_array_append(a, &v);
    // Clearing zeroes the bytes of the three elements but leaves count at 3.
    img_array_clear_storage(a);
    EXPECT_EQ(a->count, 3);
    for (int i = 0; i < 12; i++)
        EXPECT_EQ(a->data[i], 0);

    uint8_t* storage = a->data;
    // Resetting empties the array without releasing its storage, so the next append writes into
    // the same block at capacity 3.
    img_array_reset(a);
    EXPECT_EQ(a->count, 0);
    int32_t v = 42;
    img_array_append(a, &v);
    EXPECT_EQ(a->data, storage);
    EXPECT_EQ(a->capacity, 3);
    EXPECT_EQ(*(int32_t*)a->data, 42);

    // Owner-set count: n zeroed elements from one creation and one clear.
    img_array* z = img_array_create(8, 10);
    ASSERT_NE(z, nullptr);
    img_array_clear_storage(z);
    z->count = 10;
    for (int i = 0; i < 80; i++)
        EXPECT_EQ(z->data[i], 0);
    img_array_destroy(z);
    img_array_destroy(a);
}

// An array full at the largest count cannot grow: the append says so and
// leaves the array as it was.
TEST(ImgArray, AppendReportsStorageThatCannotGrow) {
    uint8_t storage[4] = {1, 2, 3, 4};
    // Count and capacity are both INT32_MAX and the element size is 1. data points at a stack
    // buffer, which the refused append must leave in place.
    img_array full{INT32_MAX, INT32_MAX, 1, storage};
    const uint8_t v = 9;
    EXPECT_EQ(img_array_append(&full, &v), -1);
    EXPECT_EQ(full.count, INT32_MAX);
    EXPECT_EQ(full.capacity, INT32_MAX);
    EXPECT_EQ(full.data, storage);
}

} // namespace
