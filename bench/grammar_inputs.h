/* Seeded grammar inputs shared by the compiler benchmark and the peer
 * comparison: random command sequences, and automata heavy with empty
 * moves made from nested optional and alternative constructions. */
#ifndef ORMIX_BENCH_GRAMMAR_INPUTS_H
#define ORMIX_BENCH_GRAMMAR_INPUTS_H

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

constexpr int kVocabulary = 5000;

// Command sequences: lengths 1 to 6, tokens uniform over the vocabulary.
inline std::vector<std::vector<int>> random_sequences(size_t count, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<std::vector<int>> seqs(count);
    for (auto& s : seqs) {
        s.resize(1 + rng() % 6);
        for (int& t : s)
            t = int(rng() % kVocabulary);
    }
    return seqs;
}

// An automaton in dictionary form, forwards: edges k --token--> t and empty
// moves k -> m, states numbered from 0 (start) to states - 1.
struct Grammar {
    uint32_t states = 1;
    std::vector<uint32_t> edge_from, edge_to;
    std::vector<int> edge_token;
    std::vector<uint32_t> move_from, move_to;
    std::vector<uint32_t> ends;
};

// Builds a random expression from `from` and returns its end state: a word,
// a sequence, an alternative or an optional part, nested up to depth.
inline uint32_t grow_expression(Grammar& g, std::mt19937& rng, uint32_t from, int depth) {
    auto fresh = [&] { return g.states++; };
    auto move = [&](uint32_t a, uint32_t b) {
        g.move_from.push_back(a);
        g.move_to.push_back(b);
    };
    int kind = depth == 0 ? 0 : int(rng() % 4);
    if (kind == 0) {
        uint32_t to = fresh();
        g.edge_from.push_back(from);
        g.edge_to.push_back(to);
        g.edge_token.push_back(int(rng() % kVocabulary));
        return to;
    }
    if (kind == 1) {
        for (int i = 2 + int(rng() % 2); i > 0; --i)
            from = grow_expression(g, rng, from, depth - 1);
        return from;
    }
    if (kind == 2) {
        uint32_t end = fresh();
        for (int i = 2 + int(rng() % 3); i > 0; --i) {
            uint32_t begin = fresh();
            move(from, begin);
            move(grow_expression(g, rng, begin, depth - 1), end);
        }
        return end;
    }
    uint32_t begin = fresh();
    uint32_t end = fresh();
    move(from, begin);
    move(from, end);
    move(grow_expression(g, rng, begin, depth - 1), end);
    return end;
}

// `rules` alternatives from one start, each a nested expression of depth 3.
inline Grammar epsilon_heavy_grammar(size_t rules, uint32_t seed) {
    std::mt19937 rng(seed);
    Grammar g;
    for (size_t r = 0; r < rules; ++r) {
        uint32_t begin = g.states++;
        g.move_from.push_back(0);
        g.move_to.push_back(begin);
        g.ends.push_back(grow_expression(g, rng, begin, 3));
    }
    return g;
}

inline std::string token_text(int t) {
    return "w" + std::to_string(t);
}

// [[seq, seq, ...], ...] in groups of 100. Requires the interpreter lock.
inline PyObject* sequences_to_python(const std::vector<std::vector<int>>& seqs) {
    std::vector<PyObject*> words(kVocabulary);
    for (int t = 0; t < kVocabulary; ++t)
        words[t] = PyUnicode_FromString(token_text(t).c_str());
    PyObject* lists = PyList_New(0);
    PyObject* group = nullptr;
    for (size_t i = 0; i < seqs.size(); ++i) {
        if (i % 100 == 0) {
            group = PyList_New(0);
            PyList_Append(lists, group);
            Py_DECREF(group);
        }
        PyObject* seq = PyList_New(Py_ssize_t(seqs[i].size()));
        for (size_t k = 0; k < seqs[i].size(); ++k) {
            Py_INCREF(words[seqs[i][k]]);
            PyList_SET_ITEM(seq, Py_ssize_t(k), words[seqs[i][k]]);
        }
        PyList_Append(group, seq);
        Py_DECREF(seq);
    }
    for (PyObject* w : words)
        Py_DECREF(w);
    return lists;
}

// The automaton dictionary of g. Requires the interpreter lock.
inline PyObject* grammar_to_python(const Grammar& g) {
    PyObject* tokens = PyDict_New();
    PyObject* edges = PyDict_New();
    PyObject* moves = PyDict_New();
    auto number = [](uint32_t s) { return PyLong_FromUnsignedLong(s); };
    for (size_t i = 0; i < g.edge_from.size(); ++i) {
        PyObject* k = number(g.edge_from[i]);
        PyObject* texts = PyDict_GetItem(tokens, k);
        if (!texts) {
            texts = PyList_New(0);
            PyDict_SetItem(tokens, k, texts);
            Py_DECREF(texts);
            PyObject* targets = PyList_New(0);
            PyDict_SetItem(edges, k, targets);
            Py_DECREF(targets);
        }
        PyObject* text = PyUnicode_FromString(token_text(g.edge_token[i]).c_str());
        PyList_Append(texts, text);
        Py_DECREF(text);
        PyObject* t = number(g.edge_to[i]);
        PyList_Append(PyDict_GetItem(edges, k), t);
        Py_DECREF(t);
        Py_DECREF(k);
    }
    for (size_t i = 0; i < g.move_from.size(); ++i) {
        PyObject* k = number(g.move_from[i]);
        PyObject* set = PyDict_GetItem(moves, k);
        if (!set) {
            set = PySet_New(nullptr);
            PyDict_SetItem(moves, k, set);
            Py_DECREF(set);
        }
        PyObject* m = number(g.move_to[i]);
        PySet_Add(set, m);
        Py_DECREF(m);
        Py_DECREF(k);
    }
    PyObject* starts = PyList_New(0);
    PyObject* zero = number(0);
    PyList_Append(starts, zero);
    Py_DECREF(zero);
    PyObject* ends = PyList_New(0);
    for (uint32_t e : g.ends) {
        PyObject* n = number(e);
        PyList_Append(ends, n);
        Py_DECREF(n);
    }
    PyObject* dict =
        Py_BuildValue("{s:k,s:N,s:N,s:N,s:N,s:N}", "nonce", (unsigned long)g.states, "t_tokens",
                      tokens, "t_edges", edges, "epsilons", moves, "starts", starts, "ends", ends);
    return dict;
}

// Number of states of a compiled automaton dictionary. Requires the lock.
inline size_t result_states(PyObject* dict) {
    PyObject* all = PySet_New(nullptr);
    PyObject* edges = PyDict_GetItemString(dict, "t_edges");
    Py_ssize_t pos = 0;
    PyObject *k, *targets;
    while (PyDict_Next(edges, &pos, &k, &targets)) {
        PySet_Add(all, k);
        for (Py_ssize_t i = 0; i < PyList_GET_SIZE(targets); ++i)
            PySet_Add(all, PyList_GET_ITEM(targets, i));
    }
    for (const char* key : {"starts", "ends"}) {
        PyObject* r = PyObject_CallMethod(all, "update", "O", PyDict_GetItemString(dict, key));
        Py_XDECREF(r);
    }
    size_t n = size_t(PySet_GET_SIZE(all));
    Py_DECREF(all);
    return n;
}

#endif
