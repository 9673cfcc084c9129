// Partition into classes: the numbering by first element, one-way relations,
// the exact count of predicate calls, and agreement with brute-force
// grouping on random relations.
#include "img_partition.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <utility>
#include <vector>

namespace {

// A relation given as a set of ordered pairs of element indices; the array's
// elements are their own indices.
struct Relation {
    // A pair (i, j) makes related(i, j) true only in that direction. always makes every call true.
    // calls and order record each call the partition makes.
    std::set<std::pair<int32_t, int32_t>> pairs;
    bool always = false;
    long calls = 0;
    std::vector<std::pair<int32_t, int32_t>> order;
};

// The array's elements are int32 indices, so each pointer is read back as its index before the
// pair is looked up.
int related(const void* a, const void* b, void* data) {
    Relation* r = (Relation*)data;
    int32_t i = *(const int32_t*)a, j = *(const int32_t*)b;
    r->calls++;
    r->order.emplace_back(i, j);
    return r->always || r->pairs.count({i, j}) ? 1 : 0;
}

// This builds an array of 4-byte elements holding 0..n-1, so each element equals its own index.
img_array* indices(int n) {
    img_array* a = img_array_create(4, n);
    for (int32_t i = 0; i < n; i++)
        img_array_append(a, &i);
    return a;
}

// This copies count int32 values out of the class array for comparison.
std::vector<int32_t> contents(const img_array* a) {
    const int32_t* v = (const int32_t*)a->data;
    return std::vector<int32_t>(v, v + a->count);
}

// Classes are numbered by first appearance: element 0's class is 0, and the next unseen class
// takes the next number. The result is the number of classes.
TEST(ImgPartition, ExamplesNumberClassesByFirstElement) {
    const struct {
        const char* name;
        int n;
        std::set<std::pair<int32_t, int32_t>> pairs;
        bool always;
        std::vector<int32_t> classes;
        int result;
    } cases[] = {
        {"empty", 0, {}, false, {}, 0},
        {"one element", 1, {}, true, {0}, 1},
        {"never related", 4, {}, false, {0, 1, 2, 3}, 4},
        {"one-way (2, 0) still joins", 3, {{2, 0}}, false, {0, 1, 0}, 2},
        {"chain (0, 1), (1, 2)", 3, {{0, 1}, {1, 2}}, false, {0, 0, 0}, 1},
        {"late pair (3, 2)", 4, {{3, 2}}, false, {0, 1, 2, 2}, 3},
        {"always related", 5, {}, true, {0, 0, 0, 0, 0}, 1},
        // Joined from the back first, so root and union order differ from
        // the numbering: classes still follow first elements.
        {"unions out of order", 6, {{5, 3}, {4, 1}, {3, 1}, {2, 0}}, false, {0, 1, 0, 1, 1, 1}, 2},
    };
    for (const auto& c : cases) {
        img_array* elems = indices(c.n);
        Relation rel;
        rel.pairs = c.pairs;
        rel.always = c.always;
        img_array* classes = nullptr;
        int result = img_array_partition(elems, &classes, related, &rel);
        EXPECT_EQ(result, c.result) << c.name;
        ASSERT_NE(classes, nullptr) << c.name;
        EXPECT_EQ(classes->elem_size, 4) << c.name;
        EXPECT_EQ(contents(classes), c.classes) << c.name;
        // Exactly n(n-1) calls are made, one per ordered pair of distinct elements, even after the
        // pair is already joined. For n of 0 or 1 that is no calls.
        EXPECT_EQ(rel.calls, (long)c.n * (c.n - 1)) << c.name;
        if (c.n == 0) {
            // An empty input still yields a created class array, with capacity 2.
            EXPECT_EQ(classes->capacity, 2) << c.name;
        }
        img_array_destroy(classes);
        img_array_destroy(elems);
    }
}

// The calls come in order (i, j) with i as the outer loop and j as the inner loop, both ascending
// and skipping i == j. For four elements that is (0, 1), (0, 2), (0, 3), (1, 0), and so on.
TEST(ImgPartition, CallsEveryOrderedPairOnceOuterFirst) {
    img_array* elems = indices(4);
    Relation rel;
    rel.always = true;
    img_array* classes = nullptr;
    img_array_partition(elems, &classes, related, &rel);
    std::vector<std::pair<int32_t, int32_t>> expected;
    for (int32_t i = 0; i < 4; i++)
        for (int32_t j = 0; j < 4; j++)
            if (i != j) expected.emplace_back(i, j);
    EXPECT_EQ(rel.order, expected);
    img_array_destroy(classes);
    img_array_destroy(elems);
}

// A supplied class array holding three 9s is reused. Its count is reset to 0 for the empty input
// and then refilled from index 0 for the next input.
TEST(ImgPartition, GivenClassArrayIsRefilledFromStart) {
    img_array* classes = img_array_create(4, 2);
    for (int32_t v : {9, 9, 9})
        img_array_append(classes, &v);
    img_array* none = indices(0);
    Relation rel;
    EXPECT_EQ(img_array_partition(none, &classes, related, &rel), 0);
    EXPECT_EQ(classes->count, 0);

    img_array* elems = indices(3);
    Relation rel2;
    rel2.pairs = {{1, 2}};
    img_array* given = classes;
    EXPECT_EQ(img_array_partition(elems, &classes, related, &rel2), 2);
    EXPECT_EQ(classes, given);
    // The pair (1, 2) joins elements 1 and 2, leaving element 0 on its own.
    EXPECT_EQ(contents(classes), (std::vector<int32_t>{0, 1, 1}));
    img_array_destroy(classes);
    img_array_destroy(elems);
    img_array_destroy(none);
}

// Brute force: label components of the symmetric closure by repeated
// relabelling, numbered by first element.
std::vector<int32_t> brute_force(int n, const std::set<std::pair<int32_t, int32_t>>& pairs) {
    // Every element starts with its own index as its label.
    std::vector<int32_t> label(n);
    for (int i = 0; i < n; i++)
        label[i] = i;
    for (bool changed = true; changed;) {
        changed = false;
        for (const auto& p : pairs) {
            // Each pair pulls both labels down to the smaller one and relabels every element
            // carrying the old label. Pair direction is ignored, which gives the symmetric
            // closure. A pair (k, k) changes nothing.
            int32_t lo = std::min(label[p.first], label[p.second]);
            for (int32_t k : {p.first, p.second})
                if (label[k] != lo) {
                    int32_t old = label[k];
                    for (int m = 0; m < n; m++)
                        if (label[m] == old) label[m] = lo;
                    changed = true;
                }
        }
    }
    // number maps each final label to a class number in order of first appearance, which matches
    // the numbering the partition is expected to use.
    std::vector<int32_t> number(n, -1), out;
    int32_t next = 0;
    for (int k = 0; k < n; k++) {
        if (number[label[k]] < 0) number[label[k]] = next++;
        out.push_back(number[label[k]]);
    }
    return out;
}

TEST(ImgPartition, MatchesBruteForceOnRandomRelations) {
    // The fixed seed makes the 200 rounds reproducible.
    std::mt19937 rng(1234);
    for (int round = 0; round < 200; round++) {
        int n = (int)(rng() % 30);
        // n is 0..29 and there are 0..n+2 draws. No pairs are drawn when n is 0, so rng() % n is
        // never taken with a zero divisor.
        int edges = n ? (int)(rng() % (n + 3)) : 0;
        Relation rel;
        for (int e = 0; e < edges; e++)
            rel.pairs.insert({(int32_t)(rng() % n), (int32_t)(rng() % n)});
        img_array* elems = indices(n);
        img_array* classes = nullptr;
        int result = img_array_partition(elems, &classes, related, &rel);
        std::vector<int32_t> expected = brute_force(n, rel.pairs);
        EXPECT_EQ(contents(classes), expected) << "round " << round;
        // Class numbers are dense from 0, so the expected count is the largest number plus 1.
        int32_t classes_expected = 0;
        for (int32_t v : expected)
            classes_expected = std::max(classes_expected, v + 1);
        EXPECT_EQ(result, classes_expected);
        img_array_destroy(classes);
        img_array_destroy(elems);
    }
}

} // namespace
