/* State numbering and the layout of the reversed automaton's tables. */
#include "automaton.h"

#include <algorithm>

namespace {

uint32_t slot_of(uint32_t number, size_t mask) {
    // Multiplies by a 64-bit odd constant and keeps the bits from 32 up, masked to the
    // power-of-two table size, so nearby numbers spread across slots.
    return uint32_t((uint64_t(number) * 0x9E3779B97F4A7C15ull >> 32) & mask);
}

} // namespace

StateIndex::StateIndex(bool identity) : identity_(identity) {}

uint32_t StateIndex::find(uint32_t number) const {
    // In identity mode the index is the number itself, and it is known once intern has grown
    // numbers past it.
    if (identity_) return number < numbers.size() ? number : kNoState;
    if (slots_.empty()) return kNoState;
    size_t mask = slots_.size() - 1;
    for (size_t s = slot_of(number, mask);; s = (s + 1) & mask) {
        uint32_t i = slots_[s];
        // An empty slot ends the probe. The table is kept at most half full, so such a slot always
        // exists.
        if (i == kNoState) return kNoState;
        if (numbers[i] == number) return i;
    }
}

uint32_t StateIndex::intern(uint32_t number) {
    if (identity_) {
        // Fills every gap below number with its own value: interning 5 into an empty table makes
        // numbers 0..5, and all six then count as known.
        while (numbers.size() <= number)
            numbers.push_back(uint32_t(numbers.size()));
        return number;
    }
    // Grows before the table would pass half full: with 1024 slots, the 513th number doubles the
    // table to 2048.
    if ((numbers.size() + 1) * 2 > slots_.size()) grow();
    size_t mask = slots_.size() - 1;
    size_t s = slot_of(number, mask);
    for (;; s = (s + 1) & mask) {
        uint32_t i = slots_[s];
        if (i == kNoState) break;
        if (numbers[i] == number) return i;
    }
    // The new number takes the first empty slot of its probe chain and gets the next dense index.
    slots_[s] = uint32_t(numbers.size());
    numbers.push_back(number);
    return slots_[s];
}

void StateIndex::grow() {
    size_t capacity = slots_.empty() ? 1024 : slots_.size() * 2;
    ArenaVector<uint32_t> slots(capacity, kNoState);
    size_t mask = capacity - 1;
    // Every index is reinserted because slot positions depend on the mask, which changes with
    // capacity.
    for (uint32_t i = 0; i < numbers.size(); ++i) {
        size_t s = slot_of(numbers[i], mask);
        while (slots[s] != kNoState)
            s = (s + 1) & mask;
        slots[s] = i;
    }
    slots_.swap(slots);
}

bool Nfa::is_state_number(uint32_t number) const {
    uint32_t i = index.find(number);
    return i != kNoState && in_all_states[i];
}

void NfaBuilder::reserve(size_t nodes, size_t edges) {
    index_.reserve(nodes);
    in_all_.reserve(nodes);
    edges_.reserve(edges);
}

uint32_t NfaBuilder::node(uint32_t number) {
    uint32_t i = index_.intern(number);
    if (in_all_.size() <= i) in_all_.resize(size_t(i) + 1, 0);
    return i;
}

uint32_t NfaBuilder::state(uint32_t number) {
    uint32_t i = node(number);
    in_all_[i] = 1;
    return i;
}

void NfaBuilder::add_edge(uint32_t from, uint16_t token, uint32_t to) {
    edges_.push_back(Edge{from, to, token});
}

void NfaBuilder::add_epsilon(uint32_t from, uint32_t to) {
    moves_.push_back(uint64_t(to) << 32 | from);
}

void NfaBuilder::finish(uint32_t nonce, Nfa& out) {
    uint32_t n = index_.size();
    out.nonce = nonce;

    // Edges grouped by their forward target, in the order they were added.
    out.edge_begin.assign(size_t(n) + 1, 0);
    // Counting sort by target. Counts land one past each target, and the running sum turns them
    // into row starts: targets 0, 2, 2 with n = 3 give 0, 1, 1, 3.
    for (const Edge& e : edges_)
        ++out.edge_begin[e.to + 1];
    for (uint32_t i = 0; i < n; ++i)
        out.edge_begin[i + 1] += out.edge_begin[i];
    out.edges.resize(edges_.size());
    {
        // fill holds each row's next free slot, so edges keep the order they were added within a
        // row.
        ArenaVector<uint32_t> fill(out.edge_begin.begin(), out.edge_begin.end() - 1);
        for (const Edge& e : edges_)
            out.edges[fill[e.to]++] = DfaEdge{e.token, e.from};
    }

    if (!moves_.empty()) {
        // Sorting the (to << 32) | from keys groups moves by target and then by source, and unique
        // drops repeats. The low halves are therefore already in row order and need no fill pass.
        std::sort(moves_.begin(), moves_.end());
        moves_.erase(std::unique(moves_.begin(), moves_.end()), moves_.end());
        out.epsilon_begin.assign(size_t(n) + 1, 0);
        out.epsilons.resize(moves_.size());
        for (size_t j = 0; j < moves_.size(); ++j) {
            ++out.epsilon_begin[(moves_[j] >> 32) + 1];
            out.epsilons[j] = uint32_t(moves_[j]);
        }
        for (uint32_t i = 0; i < n; ++i)
            out.epsilon_begin[i + 1] += out.epsilon_begin[i];
    }

    // Reversal swaps the roles: forward ends are where the reversed automaton starts, and forward
    // starts are where it accepts.
    out.initial = StateSet::of(std::move(ends_));
    out.accepting = StateSet::of(std::move(starts_));
    in_all_.resize(n, 0);
    out.in_all_states = std::move(in_all_);
    out.index = std::move(index_);
}
