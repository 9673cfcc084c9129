/* Token interning (see token_table.h). */
#include "token_table.h"

#include <cstring>

#include "automaton.h"

// The length is mixed in first because the last partial word is zero-padded: without it "a" and
// "a" followed by a zero byte would hash alike.
uint64_t text_hash(std::string_view text) {
    uint64_t h = 0xCBF29CE484222325ull ^ text.size();
    size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        uint64_t w;
        std::memcpy(&w, text.data() + i, 8);
        h = (h ^ w) * 0x100000001B3ull;
        h ^= h >> 31;
    }
    uint64_t tail = 0;
    if (i < text.size()) std::memcpy(&tail, text.data() + i, text.size() - i);
    h = (h ^ tail) * 0x9E3779B97F4A7C15ull;
    return h ^ (h >> 29);
}

// The slot count is a power of two, so masking picks a slot. It is at least twice capacity: for
// capacity 20, 16 doubles to 32 and then to 64.
TokenTable::TokenTable(size_t capacity) {
    size_t slots = 16;
    while (slots < capacity * 2)
        slots *= 2;
    slots_.assign(slots, 0);
    texts.reserve(capacity);
    hashes_.reserve(capacity);
}

int32_t TokenTable::find(std::string_view text) const {
    uint64_t h = text_hash(text);
    size_t mask = slots_.size() - 1;
    // Linear probing always ends, because intern keeps at most half the slots filled, so an empty
    // slot exists.
    for (size_t s = h & mask;; s = (s + 1) & mask) {
        uint32_t v = slots_[s];
        // Slots hold id + 1, so 0 marks an empty slot.
        if (v == 0) return -1;
        if (hashes_[v - 1] == h && texts[v - 1] == text) return int32_t(v - 1);
    }
}

bool TokenTable::intern(std::string_view text, uint16_t* id) {
    uint64_t h = text_hash(text);
    size_t mask = slots_.size() - 1;
    size_t s = h & mask;
    for (;; s = (s + 1) & mask) {
        uint32_t v = slots_[s];
        if (v == 0) break;
        if (hashes_[v - 1] == h && texts[v - 1] == text) {
            *id = uint16_t(v - 1);
            return true;
        }
    }
    // The limit is tested only after the lookup, so texts already entered still get their ids when
    // the table is full.
    if (texts.size() >= kMaxTokens) return false;
    // The bytes are copied into the arena, so the stored view does not depend on the caller's
    // buffer.
    char* copy = static_cast<char*>(Arena::allocate(text.size()));
    if (!text.empty()) std::memcpy(copy, text.data(), text.size());
    *id = uint16_t(texts.size());
    texts.push_back(std::string_view(copy, text.size()));
    hashes_.push_back(h);
    // s is the empty slot where the probe stopped, and it is still valid because nothing has moved
    // since.
    slots_[s] = uint32_t(texts.size());
    if (texts.size() * 2 > slots_.size()) grow();
    return true;
}

void TokenTable::grow() {
    // Entries are rehashed from the stored hashes in id order, without reading the texts again.
    ArenaVector<uint32_t> slots(slots_.size() * 2, 0);
    size_t mask = slots.size() - 1;
    for (uint32_t id = 0; id < texts.size(); ++id) {
        size_t s = hashes_[id] & mask;
        while (slots[s] != 0)
            s = (s + 1) & mask;
        slots[s] = id + 1;
    }
    slots_.swap(slots);
}
