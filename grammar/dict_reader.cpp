/* Reading the scripts' automata: the dictionary form and lists of token
 * sequences (see dict_form.h).
 *
 * Anything that can run script code (converting a value through __index__,
 * iterating a generator, hashing a key) may change the containers being
 * read, so every object in use is held by a reference of our own and list
 * lengths are checked again at every step. */
#include <cstring>

#include "dict_form.h"

namespace {

// A token holding a NUL character is refused like one without UTF-8 form:
// taken whole or cut at the NUL, it would not be the word the script meant.
bool intern_token(PyObject* value, TokenTable& tokens, uint16_t* id) {
    std::string_view text;
    return py_utf8(value, &text) && std::memchr(text.data(), '\0', text.size()) == nullptr &&
           tokens.intern(text, id);
}

PyRef fetch(PyObject* dict, const char* key) {
    PyRef name(PyUnicode_FromString(key));
    if (!name) return PyRef();
    return PyRef::borrow(PyDict_GetItemWithError(dict, name.get()));
}

// Calls visit(item) for every item of an iterable; false when it cannot be
// iterated, its iteration raises, or visit refuses an item.
template <class Visit> bool for_each_item(PyObject* iterable, Visit visit) {
    PyRef it(PyObject_GetIter(iterable));
    if (!it) return false;
    while (PyRef item{PyIter_Next(it.get())}) {
        if (!visit(item.get())) return false;
    }
    return !PyErr_Occurred();
}

bool read_edges(PyObject* key, PyObject* texts, PyObject* t_edges, NfaBuilder& nfa,
                TokenTable& tokens) {
    uint32_t number;
    if (!py_state_number(key, &number)) return false;
    uint32_t from = nfa.state(number);
    if (!PyDict_Check(t_edges)) return false;
    PyRef targets = PyRef::borrow(PyDict_GetItemWithError(t_edges, key));
    if (!targets || !PyList_Check(texts) || !PyList_Check(targets.get())) return false;
    if (PyList_GET_SIZE(texts) != PyList_GET_SIZE(targets.get())) return false;
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(texts); ++i) {
        if (i >= PyList_GET_SIZE(targets.get())) return false;
        uint16_t token;
        if (!intern_token(PyList_GET_ITEM(texts, i), tokens, &token)) return false;
        PyRef target = PyRef::borrow(PyList_GET_ITEM(targets.get(), i));
        if (!py_state_number(target.get(), &number)) return false;
        nfa.add_edge(from, token, nfa.state(number));
    }
    return true;
}

bool read_moves(PyObject* key, PyObject* targets, NfaBuilder& nfa) {
    if (!PySet_Check(targets)) return false;
    uint32_t from = kNoState;
    return for_each_item(targets, [&](PyObject* target) {
        uint32_t number;
        if (from == kNoState) {
            if (!py_state_number(key, &number)) return false;
            from = nfa.node(number);
        }
        if (!py_state_number(target, &number)) return false;
        nfa.add_epsilon(from, nfa.node(number));
        return true;
    });
}

// The (key, value) pairs of a dict as a list of our own; a value that is not
// a dict reads as an empty one.
PyRef items_of(PyObject* maybe_dict) {
    return PyRef(PyDict_Check(maybe_dict) ? PyDict_Items(maybe_dict) : PyList_New(0));
}

} // namespace

bool dfa_read_pydict(PyObject* dict, Nfa& out, TokenTable& tokens) {
    if (!PyDict_Check(dict)) return false;
    GcPause no_collections; // the item lists below hold one tuple per entry
    PyRef nonce = fetch(dict, "nonce"), t_tokens = fetch(dict, "t_tokens"),
          t_edges = fetch(dict, "t_edges"), epsilons = fetch(dict, "epsilons"),
          starts = fetch(dict, "starts"), ends = fetch(dict, "ends");
    if (!nonce || !t_tokens || !t_edges || !epsilons || !starts || !ends) return false;
    uint32_t next_free;
    if (!py_low32(nonce.get(), &next_free)) return false;

    NfaBuilder nfa(false);
    PyRef edge_items = items_of(t_tokens.get());
    if (!edge_items) return false;
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(edge_items.get()); ++i) {
        PyObject* pair = PyList_GET_ITEM(edge_items.get(), i);
        if (!read_edges(PyTuple_GET_ITEM(pair, 0), PyTuple_GET_ITEM(pair, 1), t_edges.get(), nfa,
                        tokens))
            return false;
    }
    PyRef move_items = items_of(epsilons.get());
    if (!move_items) return false;
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(move_items.get()); ++i) {
        PyObject* pair = PyList_GET_ITEM(move_items.get(), i);
        if (!read_moves(PyTuple_GET_ITEM(pair, 0), PyTuple_GET_ITEM(pair, 1), nfa)) return false;
    }
    auto read_states = [&](PyObject* iterable, bool start) {
        return for_each_item(iterable, [&](PyObject* value) {
            uint32_t number;
            if (!py_state_number(value, &number)) return false;
            uint32_t s = nfa.state(number);
            start ? nfa.add_start(s) : nfa.add_end(s);
            return true;
        });
    };
    if (!read_states(starts.get(), true) || !read_states(ends.get(), false)) return false;
    nfa.finish(next_free, out);
    return true;
}

namespace {

// Remembers the id of recently seen token objects. Only for reading that runs
// no script code: no object can be freed and its address reused meanwhile.
class TokenObjectCache {
  public:
    TokenObjectCache() : objects_(kSlots, nullptr), ids_(kSlots, 0) {}
    bool intern(PyObject* value, TokenTable& tokens, uint16_t* id) {
        size_t slot = (reinterpret_cast<uintptr_t>(value) >> 4) & (kSlots - 1);
        if (objects_[slot] == value) {
            *id = ids_[slot];
            return true;
        }
        if (!intern_token(value, tokens, id)) return false;
        objects_[slot] = value;
        ids_[slot] = *id;
        return true;
    }

  private:
    static constexpr size_t kSlots = 4096;
    ArenaVector<PyObject*> objects_;
    ArenaVector<uint16_t> ids_;
};

} // namespace

bool dfa_read_pysequences(PyObject* lists, Nfa& out, TokenTable& tokens) {
    if (!PyList_Check(lists)) return false;
    NfaBuilder nfa(true);
    // Every token makes one state and one edge: count them to size the tables
    // once (the lists cannot change while they are read: no script code runs).
    size_t token_count = 0, sequence_count = 0;
    for (Py_ssize_t g = 0; g < PyList_GET_SIZE(lists); ++g) {
        PyObject* group = PyList_GET_ITEM(lists, g);
        if (!PyList_Check(group)) return false;
        for (Py_ssize_t q = 0; q < PyList_GET_SIZE(group); ++q) {
            PyObject* sequence = PyList_GET_ITEM(group, q);
            if (!PyList_Check(sequence)) return false;
            token_count += size_t(PyList_GET_SIZE(sequence));
        }
        sequence_count += size_t(PyList_GET_SIZE(group));
    }
    nfa.reserve(token_count + 2, token_count);
    nfa.reserve_ends(sequence_count);
    TokenObjectCache seen;
    const uint32_t start = nfa.state(1);
    nfa.add_start(start);
    uint32_t next_free = 2;
    for (Py_ssize_t g = 0; g < PyList_GET_SIZE(lists); ++g) {
        PyObject* group = PyList_GET_ITEM(lists, g);
        for (Py_ssize_t q = 0; q < PyList_GET_SIZE(group); ++q) {
            PyObject* sequence = PyList_GET_ITEM(group, q);
            uint32_t prev = start;
            for (Py_ssize_t t = 0; t < PyList_GET_SIZE(sequence); ++t) {
                uint16_t token;
                if (!seen.intern(PyList_GET_ITEM(sequence, t), tokens, &token)) return false;
                if (next_free == kNoState) return false;
                uint32_t s = nfa.state(next_free++);
                nfa.add_edge(prev, token, s);
                prev = s;
            }
            nfa.add_end(prev);
        }
    }
    nfa.finish(next_free, out);
    return true;
}
