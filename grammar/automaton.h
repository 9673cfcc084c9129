/* Records of the automaton compiler.
 *
 * Scripts name states by unsigned 32-bit numbers (0 to 4294967294) that may
 * be sparse. Inside the compiler every state gets a dense index (0, 1, ...)
 * so that all tables are sized by the number of states, never by the
 * largest number; `numbers` maps an index back to the script's number.
 * Edge tables are compressed rows: the edges of index i are
 * edges[edge_begin[i] .. edge_begin[i + 1]).
 *
 * All containers take their memory from the calling thread's arena. */
#ifndef ORMIX_GRAMMAR_AUTOMATON_H
#define ORMIX_GRAMMAR_AUTOMATON_H

#include <cstdint>

#include "arena.h"
#include "state_set.h"

constexpr uint32_t kNoState = 0xFFFFFFFFu; // never a state number
constexpr uint64_t kMaxTokens = 65536;     // token ids are 16 bits

struct DfaEdge {
    uint16_t token; // token id
    uint32_t state; // the state index at the other end of the edge
};

// Map from state number to dense index.
class StateIndex {
  public:
    // identity: numbers are small and dense; index == number.
    explicit StateIndex(bool identity);
    void reserve(size_t n) { numbers.reserve(n); }
    // The index of number, adding it when new. Requires: number != kNoState.
    uint32_t intern(uint32_t number);
    // The index of number, or kNoState.
    uint32_t find(uint32_t number) const;
    uint32_t size() const { return uint32_t(numbers.size()); }

    ArenaVector<uint32_t> numbers; // index -> state number

  private:
    void grow();
    bool identity_;
    ArenaVector<uint32_t> slots_; // open addressing: index or kNoState
};

// The reversed automaton read from the scripts' input.
struct Nfa {
    uint32_t nonce = 0; // next free state number
    StateIndex index{false};
    ArenaVector<uint8_t> in_all_states; // per index: a state of the automaton
                                        // (not only a node of empty moves)
    // Reversed edges: a forward edge k --x--> t is stored under t as {x, k}.
    ArenaVector<uint32_t> edge_begin; // size + 1 entries
    ArenaVector<DfaEdge> edges;
    // Reversed empty moves: a forward move k -> m is stored under m as k.
    ArenaVector<uint32_t> epsilon_begin; // size + 1 entries; empty: no moves
    ArenaVector<uint32_t> epsilons;
    // Filled by dfa_minimize when there are empty moves: the states reached
    // from i by one or more reversed empty moves are
    // closures[closure_begin[i] .. + closure_count[i]).
    ArenaVector<uint32_t> closure_begin;
    ArenaVector<uint32_t> closure_count;
    ArenaVector<uint32_t> closures;
    StateSet initial;   // indices where the reversed automaton starts ("ends")
    StateSet accepting; // indices where it accepts ("starts")

    uint32_t size() const { return index.size(); }
    bool has_epsilons() const { return !epsilons.empty(); }
    // Whether number names a state of the automaton.
    bool is_state_number(uint32_t number) const;
};

// Collects the pieces of an Nfa in any order, then lays out its tables.
class NfaBuilder {
  public:
    explicit NfaBuilder(bool identity_numbers) : index_(identity_numbers) {}
    // Room for this many nodes and edges before the tables grow.
    void reserve(size_t nodes, size_t edges);
    void reserve_ends(size_t n) { ends_.reserve(n); }
    // The index of number. Requires: number != kNoState.
    uint32_t node(uint32_t number);
    // node(number), also counted among the automaton's states.
    uint32_t state(uint32_t number);
    void add_edge(uint32_t from, uint16_t token, uint32_t to); // indices
    void add_epsilon(uint32_t from, uint32_t to);              // indices
    void add_start(uint32_t s) { starts_.push_back(s); }
    void add_end(uint32_t s) { ends_.push_back(s); }
    // Moves everything into out. The builder is spent afterwards.
    void finish(uint32_t nonce, Nfa& out);

  private:
    struct Edge {
        uint32_t from, to;
        uint16_t token;
    };
    StateIndex index_;
    ArenaVector<uint8_t> in_all_;
    ArenaVector<Edge> edges_;
    ArenaVector<uint64_t> moves_; // (to << 32) | from
    ArenaVector<uint32_t> starts_, ends_;
};

// A deterministic automaton. States are indexed in order of creation;
// index 0 is the only start state.
struct Dfa {
    uint32_t nonce = 0;               // next free state number
    ArenaVector<uint32_t> numbers;    // index -> state number
    ArenaVector<uint8_t> accepting;   // per index
    ArenaVector<uint32_t> edge_begin; // size + 1 entries
    ArenaVector<DfaEdge> edges;       // per state in ascending token id

    uint32_t size() const { return uint32_t(numbers.size()); }
};

#endif
