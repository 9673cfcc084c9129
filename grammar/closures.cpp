/* Closures of the reversed empty moves.
 *
 * The closure of a node is every state reached from it by one or more empty
 * moves. Nodes on one empty cycle reach each other, so they share one
 * closure: the strongly connected components (Tarjan, iteratively, so a
 * long chain of moves cannot exhaust the thread's stack) come out sinks
 * first, and the closure of a component is the union of the closures of the
 * components it moves to, plus those components' states, plus its own
 * states when it is a cycle. Nodes named only in empty moves pass moves on
 * but are never members of a closure. */
#include <algorithm>
#include <new>

#include "minimize.h"

namespace {

struct Frame {
    uint32_t node;
    uint32_t next_move; // position in nfa.epsilons
};

} // namespace

void dfa_closures(Nfa& nfa) {
    if (!nfa.has_epsilons()) return;
    const uint32_t n = nfa.size();
    nfa.closure_begin.assign(n, 0);
    nfa.closure_count.assign(n, 0);
    nfa.closures.clear();

    const auto& begin = nfa.epsilon_begin;
    const auto& moves = nfa.epsilons;
    ArenaVector<uint32_t> order(n, kNoState); // discovery order
    ArenaVector<uint32_t> low(n, 0);
    ArenaVector<uint32_t> component(n, kNoState);
    ArenaVector<uint32_t> stack;
    ArenaVector<Frame> frames;
    ArenaVector<uint32_t> gathered;
    uint32_t visited = 0;
    uint32_t components = 0;

    for (uint32_t root = 0; root < n; ++root) {
        if (order[root] != kNoState || begin[root] == begin[root + 1]) continue;
        frames.push_back(Frame{root, begin[root]});
        order[root] = low[root] = visited++;
        stack.push_back(root);
        while (!frames.empty()) {
            Frame& f = frames.back();
            uint32_t v = f.node;
            if (f.next_move < begin[v + 1]) {
                uint32_t w = moves[f.next_move++];
                if (order[w] == kNoState) {
                    order[w] = low[w] = visited++;
                    stack.push_back(w);
                    frames.push_back(Frame{w, begin[w]});
                } else if (component[w] == kNoState) {
                    low[v] = std::min(low[v], order[w]);
                }
                continue;
            }
            frames.pop_back();
            if (!frames.empty()) {
                uint32_t parent = frames.back().node;
                low[parent] = std::min(low[parent], low[v]);
            }
            if (low[v] != order[v]) continue;

            // v roots a component: its members are on the stack down to v.
            size_t first = stack.size();
            do
                --first;
            while (stack[first] != v);
            uint32_t id = components++;
            for (size_t i = first; i < stack.size(); ++i)
                component[stack[i]] = id;
            bool cyclic = stack.size() - first > 1;
            gathered.clear();
            for (size_t i = first; i < stack.size(); ++i) {
                uint32_t u = stack[i];
                for (uint32_t j = begin[u]; j < begin[u + 1]; ++j) {
                    uint32_t w = moves[j];
                    if (component[w] == id) {
                        cyclic = true;
                        continue;
                    }
                    if (nfa.in_all_states[w]) gathered.push_back(w);
                    const uint32_t* c = nfa.closures.data() + nfa.closure_begin[w];
                    gathered.insert(gathered.end(), c, c + nfa.closure_count[w]);
                }
            }
            if (cyclic) {
                for (size_t i = first; i < stack.size(); ++i)
                    if (nfa.in_all_states[stack[i]]) gathered.push_back(stack[i]);
            }
            sort_unique(gathered);
            if (nfa.closures.size() + gathered.size() > kNoState) throw std::bad_alloc();
            uint32_t at = uint32_t(nfa.closures.size());
            nfa.closures.insert(nfa.closures.end(), gathered.begin(), gathered.end());
            for (size_t i = first; i < stack.size(); ++i) {
                nfa.closure_begin[stack[i]] = at;
                nfa.closure_count[stack[i]] = uint32_t(gathered.size());
            }
            stack.resize(first);
        }
    }
}
