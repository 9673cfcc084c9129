/* Compiles on several threads at once, and compiles reached again on one
 * thread from script code that an outer compile runs while reading. */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

#include "arena.h"
#include "om_dfa.h"
#include "py_support.h"

namespace {

// These are three sequences that share prefixes.
const char* const kGrammar = "[[['open', 'file'], ['open', 'tab'], ['close', 'tab']]]";
const char* const kMinimal =
    "{'nonce': 11, 't_tokens': {1: ['open', 'close'], 9: ['tab'], 10: ['file', 'tab']}, "
    "'t_edges': {1: [10, 9], 9: [8], 10: [8, 8]}, 'starts': {1}, 'ends': {8}}";

// Every word w_i followed by every word v_j, one chain per pair: a few
// arena chunks of work whose minimal form has three states.
const char* const kBigGrammar =
    "big = {'nonce': 0, 't_tokens': {1: []}, 't_edges': {1: []}, 'epsilons': {}, "
    "'starts': [1], 'ends': []}\n"
    "n = 2\n"
    "for i in range(300):\n"
    "    for j in range(100):\n"
    "        big['t_tokens'][1].append('w%d' % i)\n"
    "        big['t_edges'][1].append(n)\n"
    "        big['t_tokens'][n] = ['v%d' % j]\n"
    "        big['t_edges'][n] = [n + 1]\n"
    "        big['ends'].append(n + 1)\n"
    "        n += 2\n"
    "big['nonce'] = n\n";

// Callable from scripts, this compiles its one argument into a new dictionary. It returns the
// dictionary on success and None on refusal; a null from PyDict_New passes the interpreter error
// on.
PyObject* compile_strings(PyObject*, PyObject* lists) {
    PyObject* out = PyDict_New();
    if (!out) return nullptr;
    // The caller holds the lock: the entry point takes it again, nested.
    if (!om_dfa_minimize_strings(lists, out)) {
        Py_DECREF(out);
        Py_RETURN_NONE;
    }
    return out;
}

// METH_O hands the single script argument over as lists.
PyMethodDef kCompileStrings = {"compile_strings", compile_strings, METH_O, nullptr};

TEST(Threads, EightThreadsCompileAtOnce) {
    {
        PyLock lock;
        // big is defined once in the script globals, before any thread starts.
        py_exec(kBigGrammar);
    }
    std::atomic<int> failures{0};
    std::vector<uint64_t> table_sizes(8 * 3);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round) {
                // Each round builds its inputs under the lock, then calls the entry points without
                // it, so compiles on different threads can overlap.
                PyObj lists, out, big, words;
                {
                    PyLock lock;
                    lists = py_eval(kGrammar);
                    out = py_eval("{}");
                    // dict(big) gives each round its own top-level dictionary; the lists inside
                    // are still shared with big.
                    big = py_eval("dict(big)");
                    words = py_eval(
                        "['w%d' % i for i in range(300)] + ['v%d' % j for j in range(100)]");
                }
                // failures is atomic because every thread counts into it.
                if (om_dfa_minimize_strings(lists.get(), out.get()) != 1) ++failures;
                uint8_t* table = nullptr;
                uint64_t size = 0;
                if (om_dfa_minimize_pyobject_to_cfg(big.get(), words.get(), &table, &size) != 1)
                    ++failures;
                // Slot t × 3 + round is written by this thread only and read only after the joins.
                table_sizes[t * 3 + round] = size;
                std::free(table);
                // The lock is taken again for py_equals and to drop the references.
                PyLock lock;
                if (!py_equals(out.get(), kMinimal)) ++failures;
                lists = PyObj();
                out = PyObj();
                big = PyObj();
                words = PyObj();
            }
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(failures.load(), 0);
    // Start, middle and end: 300 + 100 edges kept, whatever thread ran it.
    EXPECT_EQ(table_sizes[0] % 3, 0u);
    EXPECT_GT(table_sizes[0], 6u * 400);
    for (uint64_t size : table_sizes)
        EXPECT_EQ(size, table_sizes[0]);
}

TEST(Threads, AWordListThatCompilesAgainGetsAnArenaOfItsOwn) {
    PyLock lock;
    // compile_strings is installed as a builtin so the script code below can call it by name.
    PyObj fn(PyCFunction_New(&kCompileStrings, nullptr));
    PyObj name(PyUnicode_FromString("compile_strings"));
    PyObj builtins(PyImport_ImportModule("builtins"));
    PyObject_SetAttr(builtins.get(), name.get(), fn.get());
    // words() compiles the grammar again before each of its four yields, and ends() does so once
    // when first iterated. The nested compiles therefore run on this thread while an outer compile
    // is still reading its words or its ends.
    py_exec("inner = []\n"
            "def words():\n"
            "    for w in ['open', 'close', 'file', 'tab']:\n"
            "        inner.append(compile_strings(" +
            std::string(kGrammar) +
            "))\n"
            "        yield w\n"
            "def ends():\n"
            "    inner.append(compile_strings(" +
            kGrammar +
            "))\n"
            "    yield from [3, 5, 7]\n");
    PyObj dict =
        py_eval("{'nonce': 8, 't_tokens': {1: ['open', 'open', 'close'], 2: ['file'], 4: ['tab'], "
                "6: ['tab']}, 't_edges': {1: [2, 4, 6], 2: [3], 4: [5], 6: [7]}, 'epsilons': {}, "
                "'starts': {1}, 'ends': ends()}");
    PyObj generator = py_eval("words()");
    // The arena current before the outer call must be current again after it.
    Arena* outer = Arena::current();
    uint8_t* table = nullptr;
    uint64_t size = 0;
    ASSERT_EQ(om_dfa_minimize_pyobject_to_cfg(dict.get(), generator.get(), &table, &size), 1);
    // 63 = 3 × 11 + 6 × 5, read as eleven numbers below nonce 11 and five kept tokens: open,
    // close, tab, file and tab.
    EXPECT_EQ(size, 63u);
    std::free(table);
    EXPECT_EQ(Arena::current(), outer);

    // ends() is called afresh because a generator is consumed once. This hand-made dictionary
    // minimises to the same form as the strings grammar.
    PyObj again =
        py_eval("{'nonce': 8, 't_tokens': {1: ['open', 'open', 'close'], 2: ['file'], 4: ['tab'], "
                "6: ['tab']}, 't_edges': {1: [2, 4, 6], 2: [3], 4: [5], 6: [7]}, 'epsilons': {}, "
                "'starts': {1}, 'ends': ends()}");
    ASSERT_EQ(om_dfa_minimize_pyobject(again.get()), 1);
    EXPECT_TRUE(py_equals(again.get(), kMinimal)) << py_repr(again.get());

    PyObj inner = py_eval("inner");
    // Four inner compiles come from the words generator and one from each of the two ends
    // generators.
    ASSERT_EQ(PyList_GET_SIZE(inner.get()), 6);
    for (Py_ssize_t i = 0; i < 6; ++i)
        EXPECT_TRUE(py_equals(PyList_GET_ITEM(inner.get(), i), kMinimal)) << i;
}

} // namespace
