/* StateSet operations (see state_set.h). */
#include "state_set.h"

#include <algorithm>

// Each member's mix is XORed in, so the order of members does not matter, a value given twice
// cancels itself out, and the empty set hashes to 0.
uint64_t state_set_hash(const uint32_t* members, size_t count) {
    uint64_t h = 0;
    for (size_t i = 0; i < count; ++i)
        h ^= state_hash_bit(members[i]);
    return h;
}

void sort_unique(ArenaVector<uint32_t>& v) {
    // The sort is skipped for input already ascending; std::unique only drops adjacent repeats, so
    // the order must be established first.
    if (!std::is_sorted(v.begin(), v.end())) std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
}

StateSet StateSet::of(ArenaVector<uint32_t> v) {
    StateSet set;
    // Repeats are removed before hashing, since a repeated member would cancel its own mix.
    sort_unique(v);
    set.members = std::move(v);
    set.hash = state_set_hash(set.members.data(), set.members.size());
    return set;
}

bool StateSet::contains(uint32_t s) const {
    return std::binary_search(members.begin(), members.end(), s);
}
