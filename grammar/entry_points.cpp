/* The compiler's exported entry points (see om_dfa.h).
 *
 * Each call works in an arena of its own, pushed first and released last,
 * so every container is gone before its memory returns to the pool; the
 * interpreter lock is taken after the arena and given back exactly once, on
 * every path (a thrown out-of-memory included) after any interpreter error
 * that reading the input raised has been printed and cleared. */
#include <new>

#include "cfg_table.h"
#include "dict_form.h"
#include "minimize.h"
#include "om_dfa.h"

namespace {

constexpr size_t kTokenRoom = 16384;

int minimize_pyobject(PyObject* dict) {
    ArenaScope arena;
    TokenTable tokens(kTokenRoom);
    GilHold gil("om_dfa_minimize_pyobject");
    Nfa nfa;
    Dfa dfa;
    return dfa_read_pydict(dict, nfa, tokens) && dfa_minimize(nfa, dfa) &&
           dfa_write_pydict(dict, dfa, tokens);
}

int minimize_strings(PyObject* lists, PyObject* dict_out) {
    ArenaScope arena;
    TokenTable tokens(kTokenRoom);
    GilHold gil("om_dfa_minimize_strings");
    if (!PyList_Check(lists) || !PyDict_Check(dict_out)) return 0;
    Nfa nfa;
    Dfa dfa;
    return dfa_read_pysequences(lists, nfa, tokens) && dfa_minimize(nfa, dfa) &&
           dfa_write_pydict(dict_out, dfa, tokens);
}

int minimize_to_cfg(PyObject* dict, PyObject* words, uint8_t** out, uint64_t* out_len) {
    ArenaScope arena;
    WordTable word_table;
    GilHold gil("om_dfa_minimize_pyobject_to_cfg");
    if (!dfa_read_pywords(words, word_table)) return 0;
    TokenTable tokens(kTokenRoom);
    Nfa nfa;
    if (!dfa_read_pydict(dict, nfa, tokens)) return 0;
    gil.release();
    Dfa dfa;
    if (!dfa_minimize(nfa, dfa)) return 0;
    word_table.complete();
    return dfa_encode_cfg(dfa, tokens, word_table, out, out_len);
}

} // namespace

extern "C" int om_dfa_minimize_pyobject(void* dict) {
    if (!dict) return 0;
    try {
        return minimize_pyobject(static_cast<PyObject*>(dict));
    } catch (...) {
        return 0;
    }
}

extern "C" int om_dfa_minimize_strings(void* lists, void* dict_out) {
    if (!lists || !dict_out) return 0;
    try {
        return minimize_strings(static_cast<PyObject*>(lists), static_cast<PyObject*>(dict_out));
    } catch (...) {
        return 0;
    }
}

extern "C" int om_dfa_minimize_pyobject_to_cfg(void* dict, void* words, uint8_t** out,
                                               uint64_t* out_len) {
    if (!dict || !words || !out || !out_len) return 0;
    try {
        return minimize_to_cfg(static_cast<PyObject*>(dict), static_cast<PyObject*>(words), out,
                               out_len);
    } catch (...) {
        return 0;
    }
}
