/* StateSet: a set of state numbers as an ascending, duplicate-free array.
 *
 * Subsets in the compiler are usually small and their members spread over
 * the whole range of state numbers, so a sorted array costs far less than a
 * bit set spanning that range. The hash is a XOR of one mix per member, so
 * equal sets always hash alike whatever order their members arrived in; the
 * determiniser hashes its subsets the same way (state_set_hash). */
#ifndef ORMIX_GRAMMAR_STATE_SET_H
#define ORMIX_GRAMMAR_STATE_SET_H

#include <cstddef>
#include <cstdint>

#include "arena.h"

inline uint64_t state_hash_bit(uint32_t s) {
    uint64_t x = (uint64_t(s) + 1) * 0x9E3779B97F4A7C15ull;
    x ^= x >> 29;
    x *= 0xBF58476D1CE4E5B9ull;
    return x ^ (x >> 32);
}

// Hash of the set holding members[0..count).
uint64_t state_set_hash(const uint32_t* members, size_t count);

// Sorts v ascending and drops repeated values.
void sort_unique(ArenaVector<uint32_t>& v);

struct StateSet {
    ArenaVector<uint32_t> members; // ascending, no duplicates
    uint64_t hash = 0;             // state_set_hash of the members

    // The set of the values in v, in any order, repeats allowed.
    static StateSet of(ArenaVector<uint32_t> v);
    size_t count() const { return members.size(); }
    bool empty() const { return members.empty(); }
    bool contains(uint32_t s) const;
    const uint32_t* begin() const { return members.data(); }
    const uint32_t* end() const { return members.data() + members.size(); }
};

#endif
