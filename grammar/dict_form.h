/* The automaton dictionary exchanged with the scripts.
 *
 * Input (all six keys present):
 *   "nonce"    int: next free state number (low 32 bits used)
 *   "t_tokens" {state: [str]}: texts of the edges leaving the state
 *   "t_edges"  {state: [int]}: their targets, parallel to "t_tokens"
 *   "epsilons" {state: set of int}: empty moves
 *   "starts", "ends": iterables of int
 * Output: "nonce", new "t_tokens" and "t_edges" (states with edges, in
 * ascending number; tokens in ascending id), "starts" and "ends" as new
 * sets; "epsilons" removed; other keys untouched.
 *
 * State numbers are 0 to 4294967294; any other value, a value that does not
 * convert, a token that is not a str, has no UTF-8 form or holds a NUL
 * character, or more than 65536 distinct token texts is refused. A refusal
 * may leave the interpreter's error set; the entry points report and clear
 * it. */
#ifndef ORMIX_GRAMMAR_DICT_FORM_H
#define ORMIX_GRAMMAR_DICT_FORM_H

#include "automaton.h"
#include "py_util.h"
#include "token_table.h"

// Reads dict into out (reversed) and tokens, which must be fresh. False for
// bad input; nothing is written to dict. Requires: the interpreter lock.
bool dfa_read_pydict(PyObject* dict, Nfa& out, TokenTable& tokens);

// Builds the automaton of lists (groups of token sequences) with start state
// 1 and one chain of new states per sequence. False for bad input.
// Requires: the interpreter lock.
bool dfa_read_pysequences(PyObject* lists, Nfa& out, TokenTable& tokens);

// Writes dfa into dict. Every new value is built before any is stored, so a
// failure leaves dict as it was. Requires: the interpreter lock.
bool dfa_write_pydict(PyObject* dict, const Dfa& dfa, const TokenTable& tokens);

#endif
