/* Running out of memory at every allocation of a compile in turn: each entry
 * point returns 0 with its outputs untouched and the lock free, or 1 with
 * the right result; nothing leaks (LeakSanitizer) and nothing escapes. */
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "arena.h"
#include "om_dfa.h"
#include "py_support.h"

namespace {

// Upper bound on the failing allocation; a call that fails at every n below it is reported as
// never succeeding.
constexpr uint64_t kMaxAllocations = 100000;

const char* const kDict =
    "{'nonce': 10, 't_tokens': {1: ['run'], 3: ['home', 'back']}, 't_edges': {1: [2], 3: [4, 4]},"
    " 'epsilons': {2: {3}, 1: {3}}, 'starts': {1}, 'ends': {4, 2}}";
const char* const kMinimal =
    "{'nonce': 14, 't_tokens': {12: ['run', 'home', 'back'], 13: ['home', 'back']}, "
    "'t_edges': {12: [13, 10, 10], 13: [10, 10]}, 'starts': {12}, 'ends': {10, 13}}";

// Calls `call` with the n-th allocation failing, n = 1, 2, ..., until it
// succeeds; `check` judges every outcome. Returns the number of failed runs.
uint64_t fail_each_allocation(const std::function<int()>& call,
                              const std::function<void(int)>& check) {
    for (uint64_t n = 1; n < kMaxAllocations; ++n) {
        arena_fail_after(n);
        int result = call();
        // Injection is turned back off before check runs, so only call meets the failure.
        arena_fail_after(0);
        // PyGILState_Check() is 0 when this thread does not hold the interpreter lock, so every
        // outcome must have released it.
        EXPECT_EQ(PyGILState_Check(), 0) << "allocation " << n;
        check(result);
        // Stops at the first failing n and returns it, so one fault is not repeated for every
        // later allocation.
        if (::testing::Test::HasFailure()) {
            ADD_FAILURE() << "allocation " << n;
            return n;
        }
        // Success at run n means runs 1 to n - 1 each failed, which is the count returned.
        if (result == 1) return n - 1;
    }
    ADD_FAILURE() << "never succeeded";
    return kMaxAllocations;
}

TEST(OutOfMemory, MinimizingADictionaryFailsCleanlyAtEveryAllocation) {
    PyObj dict;
    uint64_t failures = fail_each_allocation(
        [&] {
            {
                PyLock lock;
                // A fresh dictionary is built each run, because check drops the last one and a
                // successful run rewrites it.
                dict = py_eval(kDict);
            }
            // The call is made without the lock held; the entry point takes it itself.
            return om_dfa_minimize_pyobject(dict.get());
        },
        [&](int result) {
            PyLock lock;
            EXPECT_TRUE(py_equals(dict.get(), result ? kMinimal : kDict)) << py_repr(dict.get());
            dict = PyObj();
        });
    // More than ten failed runs shows the compile made more than ten allocations before
    // succeeding.
    EXPECT_GT(failures, 10u);
}

TEST(OutOfMemory, CompilingSequencesFailsCleanlyAtEveryAllocation) {
    PyObj lists, out;
    {
        PyLock lock;
        lists = py_eval("[[['open', 'file'], ['open', 'tab'], ['close', 'tab']]]");
    }
    uint64_t failures = fail_each_allocation(
        [&] {
            {
                PyLock lock;
                // out starts with an unrelated key. Success must add the automaton's keys beside
                // it, and failure must leave it alone.
                out = py_eval("{'old': 1}");
            }
            return om_dfa_minimize_strings(lists.get(), out.get());
        },
        [&](int result) {
            PyLock lock;
            EXPECT_TRUE(py_equals(
                out.get(), result ? "{'old': 1, 'nonce': 11, 't_tokens': {1: ['open', 'close'], "
                                    "9: ['tab'], 10: ['file', 'tab']}, 't_edges': {1: [10, 9], "
                                    "9: [8], 10: [8, 8]}, 'starts': {1}, 'ends': {8}}"
                                  : "{'old': 1}"))
                << py_repr(out.get());
            out = PyObj();
        });
    EXPECT_GT(failures, 10u);
    PyLock lock;
    lists = PyObj();
}

TEST(OutOfMemory, EncodingATableFailsCleanlyAtEveryAllocation) {
    PyObj dict, words;
    {
        PyLock lock;
        dict = py_eval(kDict);
        words = py_eval("['run', 'home']");
    }
    uint8_t* table = nullptr;
    uint64_t size = 0;
    uint64_t failures = fail_each_allocation(
        [&] {
            // These are sentinel values that a failed call must leave unchanged; the pointer is
            // only compared, never dereferenced.
            table = reinterpret_cast<uint8_t*>(8);
            size = 3;
            return om_dfa_minimize_pyobject_to_cfg(dict.get(), words.get(), &table, &size);
        },
        [&](int result) {
            if (result) {
                // Records for 0 to 13; 12 keeps run and home, 13 keeps home.
                EXPECT_EQ(size, 3u * 14 + 6 * 3);
                std::free(table);
            } else {
                EXPECT_EQ(table, reinterpret_cast<uint8_t*>(8));
                EXPECT_EQ(size, 3u);
            }
        });
    EXPECT_GT(failures, 10u);
    PyLock lock;
    // Runs of this entry point leave the input dictionary unchanged, successful ones included.
    EXPECT_TRUE(py_equals(dict.get(), kDict));
    dict = PyObj();
    words = PyObj();
}

} // namespace
