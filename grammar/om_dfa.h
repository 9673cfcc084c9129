/* Grammar automaton compiler: the exported C interface.
 *
 * Each function turns an automaton given as Python objects into its minimal
 * deterministic automaton. They may be called from any thread; each takes
 * the interpreter lock itself (the caller need not hold it) and returns 1 on
 * success, 0 on failure. Python objects are borrowed. No failure (bad input,
 * out of memory) escapes other than as 0; a refused input leaves any
 * interpreter error that its reading raised in place.
 *
 * State numbers are 0 to 4294967294. New states are numbered from the
 * dictionary's "nonce" on; an input whose states are not all below "nonce"
 * is refused if a new number would coincide with one of them. */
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
 * interpreter lock is held throughout. */
ORMIX_EXPORT int om_dfa_minimize_strings(void* lists, void* dict_out);

/* Minimises dict (left unchanged) and encodes it against words (an iterable
 * of at most 65533 str) as the binary state table. On 1, *out is the table,
 * allocated with calloc and released with the exported free, and *out_len
 * its size in bytes. On 0, *out and *out_len are untouched, except after a
 * failed allocation (*out null, *out_len 0). The lock is released while
 * minimising and encoding, so other script threads run meanwhile. */
ORMIX_EXPORT int om_dfa_minimize_pyobject_to_cfg(void* dict, void* words, uint8_t** out,
                                                 uint64_t* out_len);

#ifdef __cplusplus
}
#endif

#endif
