/* Grammar automaton compiler: the exported C interface.
 *
 * Each function turns an automaton given as Python objects into its minimal
 * deterministic automaton. They may be called from any thread; each takes
 * the interpreter lock itself (the caller need not hold it) and returns 1 on
 * success, 0 on failure. Python objects are borrowed (ctypes: argtypes
 * ctypes.py_object). No failure (bad input, out of memory) escapes other
 * than as 0, and none leaves an interpreter error set, so a ctypes call gets
 * its 0 rather than an exception: an error that reading the input raised (a
 * token without UTF-8 form, an iterable whose iteration raises, a state
 * number that is not an int) is first printed to sys.stderr through
 * sys.unraisablehook, naming the function, then cleared. Refusals that raise
 * nothing (a limit below, a value of the wrong type) print nothing.
 *
 * The dictionary form. Every function reads or writes an automaton as a
 * dict with these keys (states are ints, tokens str without a NUL
 * character: a token holding one is refused like a token without UTF-8
 * form, never cut at the NUL):
 *   "nonce"     int: the next free state number (the low 32 bits count)
 *   "t_tokens"  {state: [token, ...]}: the texts of the edges leaving state
 *   "t_edges"   {state: [target, ...]}: their targets, in the same order
 *   "epsilons"  {state: set of states}: moves that read no token (input only)
 *   "starts"    start states (any iterable of int; written as a set)
 *   "ends"      accepting states (likewise)
 * Input needs all six keys. Output replaces "nonce", "t_tokens", "t_edges",
 * "starts" and "ends" with new objects, removes "epsilons" and leaves every
 * other key alone. The output has exactly one start state; "t_tokens" holds
 * the states that have edges, in ascending number, each edge list in the
 * order the tokens were first read. A token sequence is accepted when its
 * tokens lead from the start state, edge by edge, to a state of "ends".
 *
 * State numbers are read by their low 32 bits, on purpose, like "nonce" (so
 * a counter that has run past 2**32 still numbers states): every state int
 * of the input (keys, targets, members of "epsilons", "starts" and "ends")
 * counts modulo 2**32. Two numbers that differ by a multiple of 2**32 are
 * therefore one state: 2**32 is state 0 and -2 is state 4294967294, and an
 * input that uses 0 and 2**32 for two states gets one, merging their edges
 * (the automaton then accepts sequences neither state led to alone). Only
 * 0 to 4294967294 stand for themselves; output numbers are always in that
 * range. Refused (0): an int outside the signed 64-bit range (the error
 * printed), and one whose low 32 bits are all ones (4294967295, -1), which
 * is no state. New states are numbered from the dictionary's "nonce" on;
 * an input whose states are not all below "nonce" is refused if a new
 * number would coincide with one of them. */
#ifndef ORMIX_GRAMMAR_OM_DFA_H
#define ORMIX_GRAMMAR_OM_DFA_H

#include <stdint.h>

#include "ormix_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Minimises the automaton dictionary dict ("nonce", "t_tokens", "t_edges",
 * "epsilons", "starts", "ends") in place: "epsilons" is removed, the other
 * five keys are replaced. On 0 the dictionary is as it was. The interpreter
 * lock is held throughout. */
ORMIX_EXPORT int om_dfa_minimize_pyobject(void* dict);

/* Builds the automaton of lists (a list of groups, each a list of token
 * sequences, each a list of str) and writes its minimal form into dict_out
 * as om_dfa_minimize_pyobject does. On 0 dict_out is as it was. The
 * interpreter lock is held throughout.
 *
 * Groups are alternatives, like the sequences inside them: the automaton
 * accepts every sequence of every group on its own, nothing that joins two.
 *   [[["click"], ["double", "click"]], [["one"], ["two"]]]
 * accepts "click", "double click", "one" and "two" (and not "click one"),
 * and is written as "t_tokens" {8: ["click"], 9: ["click", "double", "one",
 * "two"]}, "t_edges" {8: [7], 9: [7, 8, 7, 7]}, "starts" {9}, "ends" {7},
 * "nonce" 10. An empty sequence makes the start state accepting; [] and
 * [[]] accept nothing. Anything that is not a list at each level, or a
 * token that is not a str, gives 0. */
ORMIX_EXPORT int om_dfa_minimize_strings(void* lists, void* dict_out);

/* Minimises dict (left unchanged; it needs all six keys, so give an output
 * of the other two functions an empty "epsilons") and encodes it against
 * words (an iterable of at most 65533 str; a word holding a NUL character
 * matches no token) as the binary state table. On 1,
 * *out is the table and *out_len its size in bytes. On 0, *out and *out_len
 * are untouched, except after a failed allocation (*out null, *out_len 0).
 * The lock is released while minimising and encoding, so other script
 * threads run meanwhile.
 *
 * The table is allocated with the C library's calloc: release it with its
 * free. libormix does not define free itself; a lookup by name on its handle
 * (dlsym, or ctypes.CDLL(None).free in the scripts) finds the C library's,
 * which it loads. A C program calls its own free.
 *
 * Layout: little-endian, packed. One record per state number from 0 to the
 * highest state number; the start state's record comes first, at offset 0,
 * then those of all other numbers in ascending order (numbers that are no
 * state get an empty record, three zero bytes):
 *   u8  flags   bit 0: accepting
 *   u16 n       edges kept: those whose token is in words
 *   n x { u16 word id; i32 target: the target's record offset minus this
 *         record's offset }
 * A word's id is its position in words (the last position of a repeated
 * text), except "word" 65535, "context_word" 65534 and "#" 65533; a token
 * " " not in words takes the id of "|", else of "_". A state whose only
 * kept edge is "#" into an accepting state is flagged accepting too. */
ORMIX_EXPORT int om_dfa_minimize_pyobject_to_cfg(void* dict, void* words, uint8_t** out,
                                                 uint64_t* out_len);

#ifdef __cplusplus
}
#endif

#endif
