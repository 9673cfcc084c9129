/* Writing a minimal automaton into the scripts' dictionary (see dict_form.h).
 *
 * All five new values are built completely before the first is stored, so
 * running out of memory on the way leaves the dictionary as it was. One str
 * per token and one int per state are made and shared by every list. */
#include <algorithm>

#include "dict_form.h"

namespace {

// New references made on demand, one per slot, dropped together.
class ObjectCache {
  public:
    explicit ObjectCache(size_t n) : objects_(n, nullptr) {}
    ~ObjectCache() {
        for (PyObject* o : objects_)
            Py_XDECREF(o);
    }
    ObjectCache(const ObjectCache&) = delete;
    ObjectCache& operator=(const ObjectCache&) = delete;
    template <class Make> PyObject* get(size_t i, Make make) {
        if (!objects_[i]) objects_[i] = make();
        return objects_[i];
    }

  private:
    ArenaVector<PyObject*> objects_;
};

bool fill_set(PyObject* set, PyObject* value) {
    return value && PySet_Add(set, value) == 0;
}

} // namespace

bool dfa_write_pydict(PyObject* dict, const Dfa& dfa, const TokenTable& tokens) {
    GcPause no_collections;
    PyRef nonce(PyLong_FromUnsignedLong(dfa.nonce));
    PyRef t_tokens(PyDict_New()), t_edges(PyDict_New());
    PyRef starts(PySet_New(nullptr)), ends(PySet_New(nullptr));
    if (!nonce || !t_tokens || !t_edges || !starts || !ends) return false;

    ObjectCache texts(tokens.size());
    ObjectCache numbers(dfa.size());
    auto text = [&](uint16_t id) {
        return texts.get(id, [&] {
            std::string_view t = tokens.text(id);
            return PyUnicode_DecodeUTF8(t.data(), Py_ssize_t(t.size()), nullptr);
        });
    };
    auto number = [&](uint32_t state) {
        return numbers.get(state, [&] { return PyLong_FromUnsignedLong(dfa.numbers[state]); });
    };

    // States with edges, in ascending state number.
    ArenaVector<uint64_t> order;
    for (uint32_t s = 0; s < dfa.size(); ++s)
        if (dfa.edge_begin[s + 1] > dfa.edge_begin[s])
            order.push_back(uint64_t(dfa.numbers[s]) << 32 | s);
    std::sort(order.begin(), order.end());
    for (uint64_t key : order) {
        uint32_t s = uint32_t(key);
        uint32_t first = dfa.edge_begin[s], count = dfa.edge_begin[s + 1] - first;
        PyRef token_list(PyList_New(count)), target_list(PyList_New(count));
        if (!token_list || !target_list) return false;
        for (uint32_t i = 0; i < count; ++i) {
            const DfaEdge& e = dfa.edges[first + i];
            PyObject* t = text(e.token);
            PyObject* n = number(e.state);
            if (!t || !n) return false;
            Py_INCREF(t);
            PyList_SET_ITEM(token_list.get(), i, t);
            Py_INCREF(n);
            PyList_SET_ITEM(target_list.get(), i, n);
        }
        PyObject* key_number = number(s);
        if (!key_number || PyDict_SetItem(t_tokens.get(), key_number, token_list.get()) != 0 ||
            PyDict_SetItem(t_edges.get(), key_number, target_list.get()) != 0)
            return false;
    }
    if (dfa.size() > 0 && !fill_set(starts.get(), number(0))) return false;
    for (uint32_t s = 0; s < dfa.size(); ++s)
        if (dfa.accepting[s] && !fill_set(ends.get(), number(s))) return false;

    if (PyDict_SetItemString(dict, "nonce", nonce.get()) != 0 ||
        PyDict_SetItemString(dict, "t_tokens", t_tokens.get()) != 0 ||
        PyDict_SetItemString(dict, "t_edges", t_edges.get()) != 0 ||
        PyDict_SetItemString(dict, "starts", starts.get()) != 0 ||
        PyDict_SetItemString(dict, "ends", ends.get()) != 0)
        return false;
    PyRef name(PyUnicode_FromString("epsilons"));
    if (!name) return false;
    int present = PyDict_Contains(dict, name.get());
    if (present < 0) return false;
    return present == 0 || PyDict_DelItem(dict, name.get()) == 0;
}
