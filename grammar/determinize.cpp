/* Subset construction with the scripts' numbering (see minimize.h).
 *
 * Subsets are sorted member arrays. All but the one-member subsets (the
 * empty subset included) live in one shared pool and are found again
 * through an open-addressing table keyed by their hash; one-member subsets
 * are found through a per-state slot. States are processed in order of
 * creation, which is the breadth-first order the numbering follows, so the
 * work list is just a cursor over the states made so far.
 *
 * For each subset, the (token, target) pairs of its members' edges are
 * gathered into one array of 64-bit keys and sorted: equal tokens become
 * runs of ascending, repeated targets, which are the successor subsets in
 * ascending token id. */
#include <algorithm>
#include <new>

#include "minimize.h"

namespace {

// Room for this many subsets before the table grows (kept at most half full).
constexpr size_t kSubsetRoom = 16384;

struct Subset {
    uint64_t offset; // into the pool, or the member itself when count is 1
    uint32_t count;
    uint64_t hash;
};

class Determinizer {
  public:
    Determinizer(const Nfa& nfa, StateCounter& counter, Dfa& out)
        : nfa_(nfa), counter_(counter), out_(out), singleton_(nfa.size(), kNoState),
          accepting_(nfa.size(), 0) {
        for (uint32_t s : nfa.accepting)
            accepting_[s] = 1;
        table_.assign(kSubsetRoom * 2, kNoState);
        // Most automata the scripts compile come out no larger than their
        // input: size for that once rather than growing step by step.
        const size_t guess = size_t(nfa.size()) + 1;
        subsets_.reserve(guess);
        out_.numbers.reserve(guess);
        out_.accepting.reserve(guess);
        out_.edge_begin.reserve(guess + 1);
        out_.edges.reserve(nfa.edges.size() + 1);
        pool_.reserve(nfa.edges.size() + nfa.closures.size() + 1);
    }

    bool run();

  private:
    // The state of the subset members[0..count), creating it when new.
    // kNoState when the counter refuses a number.
    uint32_t number(const uint32_t* members, uint32_t count);
    uint32_t add_state(uint32_t number, const Subset& subset, const uint32_t* members);
    void grow_table();

    const Nfa& nfa_;
    StateCounter& counter_;
    Dfa& out_;
    ArenaVector<uint32_t> singleton_; // per input state: its one-member state
    ArenaVector<uint8_t> accepting_;  // per input state
    ArenaVector<Subset> subsets_;     // per output state
    ArenaVector<uint32_t> pool_;      // members of subsets with count != 1
    ArenaVector<uint32_t> table_;     // output state or kNoState
    uint32_t in_table_ = 0;
};

uint32_t Determinizer::add_state(uint32_t number, const Subset& subset, const uint32_t* members) {
    if (out_.numbers.size() >= kNoState) throw std::bad_alloc();
    uint32_t state = uint32_t(out_.numbers.size());
    uint8_t accepting = 0;
    for (uint32_t i = 0; i < subset.count && !accepting; ++i)
        accepting = accepting_[members[i]];
    out_.numbers.push_back(number);
    out_.accepting.push_back(accepting);
    subsets_.push_back(subset);
    return state;
}

uint32_t Determinizer::number(const uint32_t* members, uint32_t count) {
    if (count == 1) {
        uint32_t q = members[0];
        if (singleton_[q] == kNoState)
            singleton_[q] = add_state(nfa_.index.numbers[q], Subset{q, 1, 0}, members);
        return singleton_[q];
    }
    uint64_t hash = state_set_hash(members, count);
    size_t mask = table_.size() - 1;
    size_t slot = hash & mask;
    for (;; slot = (slot + 1) & mask) {
        uint32_t s = table_[slot];
        if (s == kNoState) break;
        const Subset& known = subsets_[s];
        if (known.hash == hash && known.count == count &&
            std::equal(members, members + count, pool_.data() + known.offset))
            return s;
    }
    uint32_t n;
    if (!counter_.take(&n)) return kNoState;
    Subset subset{pool_.size(), count, hash};
    pool_.insert(pool_.end(), members, members + count);
    uint32_t state = add_state(n, subset, members);
    table_[slot] = state;
    if (++in_table_ * 2 > table_.size()) grow_table();
    return state;
}

void Determinizer::grow_table() {
    ArenaVector<uint32_t> table(table_.size() * 2, kNoState);
    size_t mask = table.size() - 1;
    for (uint32_t s = 0; s < subsets_.size(); ++s) {
        if (subsets_[s].count == 1) continue;
        size_t slot = subsets_[s].hash & mask;
        while (table[slot] != kNoState)
            slot = (slot + 1) & mask;
        table[slot] = s;
    }
    table_.swap(table);
}

bool Determinizer::run() {
    const bool closures = nfa_.has_epsilons();
    ArenaVector<uint32_t> start(nfa_.initial.begin(), nfa_.initial.end());
    if (closures) {
        for (uint32_t m : nfa_.initial) {
            const uint32_t* c = nfa_.closures.data() + nfa_.closure_begin[m];
            start.insert(start.end(), c, c + nfa_.closure_count[m]);
        }
        sort_unique(start);
    }
    if (number(start.data(), uint32_t(start.size())) == kNoState) return false;

    ArenaVector<uint64_t> keys; // (token << 32) | target
    ArenaVector<uint32_t> targets;
    out_.edge_begin.clear();
    for (uint32_t cur = 0; cur < subsets_.size(); ++cur) {
        out_.edge_begin.push_back(uint32_t(out_.edges.size()));
        keys.clear();
        {
            const Subset subset = subsets_[cur];
            const uint32_t single = uint32_t(subset.offset);
            const uint32_t* members = subset.count == 1 ? &single : pool_.data() + subset.offset;
            for (uint32_t i = 0; i < subset.count; ++i) {
                uint32_t q = members[i];
                for (uint32_t j = nfa_.edge_begin[q]; j < nfa_.edge_begin[q + 1]; ++j) {
                    const DfaEdge& e = nfa_.edges[j];
                    uint64_t token = uint64_t(e.token) << 32;
                    keys.push_back(token | e.state);
                    if (closures) {
                        const uint32_t* c = nfa_.closures.data() + nfa_.closure_begin[e.state];
                        for (uint32_t k = 0; k < nfa_.closure_count[e.state]; ++k)
                            keys.push_back(token | c[k]);
                    }
                }
            }
        }
        if (!std::is_sorted(keys.begin(), keys.end())) std::sort(keys.begin(), keys.end());
        for (size_t i = 0; i < keys.size();) {
            uint64_t token = keys[i] >> 32;
            targets.clear();
            for (; i < keys.size() && keys[i] >> 32 == token; ++i) {
                uint32_t t = uint32_t(keys[i]);
                if (targets.empty() || targets.back() != t) targets.push_back(t);
            }
            uint32_t state = number(targets.data(), uint32_t(targets.size()));
            if (state == kNoState) return false;
            out_.edges.push_back(DfaEdge{uint16_t(token), state});
        }
        if (out_.edges.size() >= kNoState) throw std::bad_alloc();
    }
    out_.edge_begin.push_back(uint32_t(out_.edges.size()));
    return true;
}

} // namespace

bool StateCounter::take(uint32_t* number) {
    if (next == kNoState || input->is_state_number(next)) return false;
    *number = next++;
    return true;
}

bool dfa_determinize(const Nfa& nfa, StateCounter& counter, Dfa& out) {
    Determinizer d(nfa, counter, out);
    bool ok = d.run();
    out.nonce = counter.next;
    return ok;
}
