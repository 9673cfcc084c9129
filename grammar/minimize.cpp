/* Minimisation by double reversal (see minimize.h). */
#include "minimize.h"

void dfa_reverse(const Dfa& dfa, Nfa& out) {
    const uint32_t n = dfa.size();
    out.nonce = dfa.nonce;
    // A one-member subset of the reversal is named by the state's number. The
    // reversal is never searched by number: new numbers are checked against
    // the original input.
    out.index = StateIndex(false);
    out.index.numbers = dfa.numbers;
    out.in_all_states.assign(n, 1);

    out.edge_begin.assign(size_t(n) + 1, 0);
    for (const DfaEdge& e : dfa.edges)
        ++out.edge_begin[e.state + 1];
    for (uint32_t i = 0; i < n; ++i)
        out.edge_begin[i + 1] += out.edge_begin[i];
    out.edges.resize(dfa.edges.size());
    ArenaVector<uint32_t> fill(out.edge_begin.begin(), out.edge_begin.end() - 1);
    for (uint32_t s = 0; s < n; ++s)
        for (uint32_t j = dfa.edge_begin[s]; j < dfa.edge_begin[s + 1]; ++j)
            out.edges[fill[dfa.edges[j].state]++] = DfaEdge{dfa.edges[j].token, s};

    ArenaVector<uint32_t> ends;
    for (uint32_t i = 0; i < n; ++i)
        if (dfa.accepting[i]) ends.push_back(i);
    out.initial = StateSet::of(std::move(ends));
    out.accepting = StateSet::of(ArenaVector<uint32_t>(1, 0));
}

bool dfa_minimize(Nfa& nfa, Dfa& out) {
    dfa_closures(nfa);
    StateCounter counter{nfa.nonce, &nfa};
    Dfa first;
    if (!dfa_determinize(nfa, counter, first)) return false;
    Nfa reversed;
    dfa_reverse(first, reversed);
    return dfa_determinize(reversed, counter, out);
}
