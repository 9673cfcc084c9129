// The ordered quicksort: the exact order of equal keys on worked examples,
// a case long enough for the pseudo-median pivot, and agreement with a slow
// literal transcription of the algorithm (insertion sort wherever the
// algorithm says so) on many seeded inputs, including inputs shaped to hand
// a long range to the insertion-sort fallback.
#include "img_sort.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Pairs a key with its input position, so a sorted array read back as tags shows exactly where
// each equal key ended up.
struct Item {
    int32_t key;
    int32_t tag; // input position
};

// ---- literal transcription, kept deliberately plain ----------------------

struct Literal {
    // The transcription works on its own copy of the items, reading keys and swapping by index
    // just as the numbered steps below describe them.
    std::vector<Item> v;
    int32_t key(int32_t i) const { return v[i].key; }
    void swap(int32_t i, int32_t j) { std::swap(v[i], v[j]); }

    // Returns the index, not the key, of the median of three. Ties fall through to the later
    // branches, so three equal keys give C; this is why eight equal keys get their last element
    // swapped to the front. Keys 0, 4, 1 at A, B, C: a < b holds, b < c fails, a < c holds, so C.
    int32_t median(int32_t A, int32_t B, int32_t C) const {
        int32_t a = key(A), b = key(B), c = key(C);
        if (a < b) {
            if (b < c) return B;
            if (a < c) return C;
            return A;
        }
        if (b > c) return B;
        if (a < c) return A;
        return C;
    }

    // Moves each element left only past strictly larger keys, so equal keys keep their relative
    // order within the range.
    void insertion(int32_t first, int32_t last) {
        for (int32_t i = first + 1; i <= last; i++) {
            int32_t j = i;
            while (j > first && key(j - 1) > key(j)) {
                swap(j - 1, j);
                j--;
            }
        }
    }

    // Sorts iteratively. Each pass handles [first, last] and then either continues with a subrange
    // it chose or pops a pending range from the stack, returning when none is left.
    void sort() {
        if (v.size() < 2) return;
        std::vector<std::pair<int32_t, int32_t>> stack;
        int32_t first = 0, last = (int32_t)v.size() - 1;
        for (;;) {
            int32_t n = last - first + 1;
            bool pop = true;
            // Ranges of up to seven elements are finished by insertion sort and never partitioned.
            if (n <= 7) { // step 1
                insertion(first, last);
            } else {
                int32_t mid = first + n / 2; // step 2
                int32_t P;
                // Ranges of 8 to 40 take the median of both ends and the middle. Longer ones take
                // the median of three medians spaced d = n / 8 apart. For n = 41, d = 5, so the
                // samples are positions 0, 5, 10, 15, 20, 25, 30, 35 and 40.
                if (n <= 40) {
                    P = median(first, mid, last);
                } else {
                    int32_t d = n / 8;
                    P = median(median(first, first + d, first + 2 * d),
                               median(mid - d, mid, mid + d), median(last - 2 * d, last - d, last));
                }
                // The pivot is parked at first, so p must be read after the swap.
                if (P != first) // step 3
                    swap(first, P);
                int32_t p = key(first);
                // While scanning, [first, pa) holds keys equal to p, with the pivot at first among
                // them. [pa, pb) holds smaller keys, (pc, pd] larger keys and (pd, last] further
                // equal keys.
                int32_t pa = first + 1, pb = first + 1, pc = last, pd = last; // step 4
                // Stays false only if the scans meet no other key equal to p and never exchange a
                // pair, which means the range already reads pivot, smaller keys, larger keys.
                bool moved = false;
                for (;;) {
                    // Equal keys met from the left are swapped down to pa, so they gather behind
                    // the pivot in the order they are found.
                    while (pb <= pc && key(pb) <= p) {
                        if (key(pb) == p) {
                            if (pa != pb) swap(pa, pb);
                            pa++;
                            moved = true;
                        }
                        pb++;
                    }
                    // Equal keys met from the right gather from last downwards.
                    while (pb <= pc && key(pc) >= p) {
                        if (key(pc) == p) {
                            if (pc != pd) swap(pc, pd);
                            pd--;
                            moved = true;
                        }
                        pc--;
                    }
                    if (pb > pc) break;
                    // Here key(pb) > p and key(pc) < p, so the pair is exchanged and both scans
                    // resume.
                    swap(pb, pc);
                    moved = true;
                    pb++;
                    pc--;
                }
                // Nothing moved, so the whole range is insertion-sorted instead of split. With
                // nine ascending keys, index 4 (key 5) is swapped to the front. The scans then
                // find 2, 3, 4, 1 below and 6 to 9 above with no equal key. Insertion sort moves 5
                // back, restoring a to i.
                if (!moved) { // step 5
                    insertion(first, last);
                } else {
                    // Swaps s elements between the equal block and the smaller block, s being the
                    // shorter length, so the smaller keys end up first. This is a block exchange,
                    // not a rotation, so the order of equal keys changes; the worked examples pin
                    // that exact order.
                    int32_t s = std::min(pa - first, pb - pa); // step 6
                    for (int32_t i = 0; i < s; i++)
                        swap(first + i, pb - s + i);
                    // Mirrors the exchange on the right, so the larger keys end up last and every
                    // equal key sits between the two parts.
                    s = std::min(pd - pc, last - pd);
                    for (int32_t i = 0; i < s; i++)
                        swap(pb + i, last - s + 1 + i);
                    // Only the smaller and larger parts remain to sort. Their lengths give the
                    // subranges, and parts of 0 or 1 elements are already done.
                    int32_t nl = pb - pa, nr = pd - pc; // step 7
                    std::pair<int32_t, int32_t> left{first, first + nl - 1},
                        right{last - nr + 1, last};
                    // When both parts need sorting, the larger is pushed and the smaller is sorted
                    // next. Each pushed range is therefore at least as long as the one kept, which
                    // holds the stack to about log2(n) entries.
                    if (nl >= 2 && nr >= 2) {
                        stack.push_back(nl > nr ? left : right);
                        std::tie(first, last) = nl > nr ? right : left;
                        pop = false;
                    } else if (nl >= 2) {
                        std::tie(first, last) = left;
                        pop = false;
                    } else if (nr >= 2) {
                        std::tie(first, last) = right;
                        pop = false;
                    }
                }
            }
            if (!pop) continue;
            // An empty stack means every range is finished.
            if (stack.empty()) // step 8
                return;
            std::tie(first, last) = stack.back();
            stack.pop_back();
        }
    }
};

// Tags are the input indices, so tag k marks the element that started at position k.
std::vector<Item> items(const std::vector<int32_t>& keys) {
    std::vector<Item> v;
    for (size_t i = 0; i < keys.size(); i++)
        v.push_back({keys[i], (int32_t)i});
    return v;
}

std::vector<int32_t> tags(const std::vector<Item>& v) {
    std::vector<int32_t> t;
    for (const Item& it : v)
        t.push_back(it.tag);
    return t;
}

// Runs the library sort over the items with a key extractor and reports the resulting tag order.
std::vector<int32_t> sorted_tags(const std::vector<int32_t>& keys) {
    std::vector<Item> v = items(keys);
    img_sort_records(v.data(), v.size(), [](const Item& it) { return it.key; });
    return tags(v);
}

// Puts the same items through the transcription, for direct comparison with sorted_tags.
std::vector<int32_t> literal_tags(const std::vector<int32_t>& keys) {
    Literal lit{items(keys)};
    lit.sort();
    return tags(lit.v);
}

// Letters a, b, c, ... as input positions 0, 1, 2, ...
std::vector<int32_t> letters(const std::string& s) {
    // Spaces only separate letters, and 'a' maps to 0.
    std::vector<int32_t> t;
    for (char ch : s)
        if (ch != ' ') t.push_back(ch - 'a');
    return t;
}

// Each case is checked against both the library and the transcription, so the expected orders also
// vouch for the transcription. The seven-element case never partitions: insertion sort keeps the 1
// keys at b, d, f and the 2 keys at a, c, e, g in input order.
TEST(ImgSort, WorkedExamplesGiveExactOrder) {
    const struct {
        const char* name;
        std::vector<int32_t> keys;
        std::vector<int32_t> order;
    } cases[] = {
        {"empty", {}, {}},
        {"one", {5}, {0}},
        {"insertion keeps equal keys in order", {2, 1, 2, 1, 2, 1, 2}, letters("b d f a c e g")},
        {"eight equal: last swapped to front",
         {7, 7, 7, 7, 7, 7, 7, 7},
         letters("h b c d e f g a")},
        {"eight with repeats", {5, 4, 3, 2, 1, 5, 4, 3}, letters("e d h c b g f a")},
        {"eight of two keys", {1, 1, 1, 0, 0, 0, 1, 0}, letters("h d e f g b c a")},
        {"ten of three keys", {3, 1, 3, 2, 1, 3, 2, 1, 3, 2}, letters("h e b g d j f c a i")},
        {"nine ascending: pivot swap undone",
         {1, 2, 3, 4, 5, 6, 7, 8, 9},
         letters("a b c d e f g h i")},
        {"negative before positive", {3, -1, 0, -7, 2, -1}, letters("d b f c e a")},
        // 41 elements, keys (5 i) mod 7: the pseudo-median of nine runs.
        // By hand: d = 5; L = median(i 0, 5, 10; keys 0, 4, 1) = i 10;
        // M = median(i 15, 20, 25; keys 5, 2, 6) = i 15; R = median(i 30,
        // 35, 40; keys 3, 0, 4) = i 30; P = median(keys 1, 5, 3) = i 30.
        // So element 30 leads the keys equal to 3; the rest was checked
        // against the literal transcription below.
        {"forty-one: pseudo-median pivot",
         [] {
             // The key at i is 5 i mod 7, so the keys cycle through all seven residues with many
             // repeats.
             std::vector<int32_t> k;
             for (int i = 0; i <= 40; i++)
                 k.push_back(5 * i % 7);
             return k;
         }(),
         {0,  7,  21, 14, 35, 28, 3,  24, 31, 38, 10, 17, 34, 13, 20, 27, 6,  30, 2,  9, 16,
          23, 37, 12, 40, 19, 26, 33, 5,  29, 36, 15, 1,  8,  22, 32, 18, 25, 11, 39, 4}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sorted_tags(c.keys), c.order) << c.name;
        EXPECT_EQ(literal_tags(c.keys), c.order) << c.name << " (literal)";
    }
}

// [pivot-to-be at the pseudo-median position | lows descending | highs
// descending]: the partition pass moves nothing, so the whole range goes to
// the insertion-sort fallback.
std::vector<int32_t> fallback_shape(int half) {
    // For half = 4 the keys are 3 2 1 0 4 8 7 6 5. The median of 3, 4, 5 picks the middle, which
    // becomes the pivot at the front, with every lower key already left of every higher one. For
    // half = 20, the nine samples also pick the middle.
    std::vector<int32_t> k;
    for (int i = 0; i < half; i++)
        k.push_back(half - 1 - i);
    k.push_back(half);
    for (int i = 0; i < half; i++)
        k.push_back(2 * half - i);
    return k;
}

TEST(ImgSort, SameOrderAsLiteralOnSeededInputs) {
    // A fixed seed lets any failing input be reproduced from its index.
    std::mt19937 rng(20261214);
    std::vector<std::vector<int32_t>> inputs;
    for (int half : {4, 20, 21, 100, 500})
        inputs.push_back(fallback_shape(half));
    for (int round = 0; round < 400; round++) {
        // The first 300 rounds stay under 120 elements, and the last 100 reach up to 2999.
        int n = (int)(rng() % (round < 300 ? 120 : 3000));
        // Rounds 0, 4, 8 and so on draw from at most 3 distinct values, the rounds after them from
        // at most 20, and the other two from up to 100000.
        int spread = 1 + (int)(rng() % (round % 4 == 0 ? 3 : round % 4 == 1 ? 20 : 100000));
        std::vector<int32_t> k;
        // Shapes 0 and 4 keep the uniform random keys.
        int shape = round % 5;
        for (int i = 0; i < n; i++) {
            // Centres the drawn keys on zero so that negatives appear.
            int32_t r = (int32_t)(rng() % spread) - spread / 2;
            if (shape == 1)
                r = i / 3; // ascending runs of equal keys
            else if (shape == 2)
                r = n - i / 2; // descending with pairs
            else if (shape == 3)
                r = (i % 2) ? r : INT32_MIN + (int32_t)(rng() % 3); // extremes
            k.push_back(r);
        }
        inputs.push_back(k);
    }
    for (size_t t = 0; t < inputs.size(); t++)
        ASSERT_EQ(sorted_tags(inputs[t]), literal_tags(inputs[t]))
            << "input " << t << " of " << inputs[t].size();
}

// The fallback shape hands a range of n to insertion sort, which would make
// about n^2 / 4 exchanges; the stable replacement makes at most n.
TEST(ImgSort, FallbackShapeIsNotQuadratic) {
    // A sequence exposing the key and exchange members that img_sort3 is called with here,
    // counting every exchange.
    struct Counting {
        std::vector<int32_t> k;
        long exchanges = 0;
        int32_t key(int32_t i) const { return k[i]; }
        void exchange(int32_t i, int32_t j) {
            std::swap(k[i], k[j]);
            exchanges++;
        }
    } seq;
    // 100001 keys whose pivot choice and scans move nothing, so the whole range reaches the
    // fallback at once.
    seq.k = fallback_shape(50000);
    img_sort3(seq, seq.k.size());
    EXPECT_TRUE(std::is_sorted(seq.k.begin(), seq.k.end()));
    // Bounds the exchanges by the length plus one, far below the roughly 2.5e9 that plain
    // insertion sort would need here.
    EXPECT_LE(seq.exchanges, (long)seq.k.size() + 1);
}

TEST(ImgSort, KeyedValuesFollowTheirKeysBitForBit) {
    // Reuses the ten-key worked case, so the payloads must come out permuted by that already
    // verified order.
    const std::vector<int32_t> keys0 = {3, 1, 3, 2, 1, 3, 2, 1, 3, 2};
    const std::vector<int32_t> order = letters("h e b g d j f c a i");
    std::vector<int32_t> expect_keys;
    for (int32_t i : order)
        expect_keys.push_back(keys0[i]);

    std::vector<int32_t> keys = keys0;
    std::vector<uint8_t> u8;
    // Payload k is 200 + k, so after sorting u8[k] names the input position it came from.
    for (int i = 0; i < 10; i++)
        u8.push_back((uint8_t)(200 + i));
    img_sort_keys_u8(keys.data(), keys.size(), u8.data());
    EXPECT_EQ(keys, expect_keys);
    for (int k = 0; k < 10; k++)
        EXPECT_EQ(u8[k], 200 + order[k]);

    keys = keys0;
    std::vector<int32_t> s32;
    for (int i = 0; i < 10; i++)
        s32.push_back(-1000 * i);
    img_sort_keys_s32(keys.data(), keys.size(), s32.data());
    for (int k = 0; k < 10; k++)
        EXPECT_EQ(s32[k], -1000 * order[k]);

    // Floats carry payload NaNs that a numeric copy could disturb.
    keys = keys0;
    std::vector<float> f32(10);
    for (int i = 0; i < 10; i++) {
        // Each float gets its own bit pattern. The check compares bits through memcpy because NaNs
        // never compare equal as floats.
        uint32_t bits = 0x7f800001u + (uint32_t)i;
        memcpy(&f32[i], &bits, 4);
    }
    img_sort_keys_f32(keys.data(), keys.size(), f32.data());
    for (int k = 0; k < 10; k++) {
        uint32_t bits;
        memcpy(&bits, &f32[k], 4);
        EXPECT_EQ(bits, 0x7f800001u + (uint32_t)order[k]);
    }

    keys = keys0;
    std::vector<double> f64;
    // i + 0.25 is exact in double, so the equality checks are exact.
    for (int i = 0; i < 10; i++)
        f64.push_back(i + 0.25);
    img_sort_keys_f64(keys.data(), keys.size(), f64.data());
    for (int k = 0; k < 10; k++)
        EXPECT_EQ(f64[k], order[k] + 0.25);

    // Counts 0 and 1 touch nothing.
    int32_t one[2] = {5, 1};
    double dv[2] = {1.0, 2.0};
    // With a count of 0 or 1, the out-of-order pair 5, 1 must stay as it is, as must the doubles.
    img_sort_keys_f64(one, 0, dv);
    img_sort_keys_f64(one, 1, dv);
    EXPECT_EQ(one[0], 5);
    EXPECT_EQ(one[1], 1);
    EXPECT_EQ(dv[0], 1.0);
}

} // namespace
