/* Minimisation by double reversal.
 *
 * dfa_minimize determinises the reversed automaton read from the scripts
 * (first pass), reverses the result and determinises that (second pass):
 * the outcome is the minimal deterministic automaton of the forward
 * language. Both passes share one numbering scheme with the scripts: a
 * subset with exactly one member keeps that member's number, every other
 * subset takes the next value of a counter that starts at the input's
 * nonce and runs on through both passes, in breadth-first order (successors
 * in ascending token id).
 *
 * Cost: linear in the subsets built, which for double reversal can be
 * exponential in the input even when the result is small (languages like
 * "the n-th symbol from the end is a" in the reversed direction). */
#ifndef ORMIX_GRAMMAR_MINIMIZE_H
#define ORMIX_GRAMMAR_MINIMIZE_H

#include "automaton.h"

// Hands out new state numbers. A value that would coincide with a state
// number of the input (which the numbering keeps for one-member subsets) or
// run past the last valid number is refused: the result would otherwise name
// two states alike.
struct StateCounter {
    uint32_t next;
    const Nfa* input;
    bool take(uint32_t* number);
};

// Fills nfa's closures: for every node, the states reached by one or more
// reversed empty moves (the node itself only when it lies on an empty
// cycle), found by reachability over strongly connected components.
void dfa_closures(Nfa& nfa);

// Subset construction from nfa.initial, using nfa's closures when it has
// empty moves. False when the counter refuses a number.
bool dfa_determinize(const Nfa& nfa, StateCounter& counter, Dfa& out);

// The reversal of dfa: initial = its accepting states, accepting = its start.
void dfa_reverse(const Dfa& dfa, Nfa& out);

// The minimal automaton of nfa's forward language. False when a new state
// number would collide with a number of the input. Throws std::bad_alloc.
bool dfa_minimize(Nfa& nfa, Dfa& out);

#endif
