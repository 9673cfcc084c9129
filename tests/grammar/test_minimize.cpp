/* Minimisation: closures of empty moves and the numbering the scripts see. */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

#include "dict_form.h"
#include "minimize.h"
#include "om_dfa.h"
#include "py_support.h"

namespace {

// One case: input is a Python dictionary literal that py_eval builds and the entry point minimises
// in place, and output is the literal the dictionary must equal afterwards.
struct MinimizeCase {
    const char* name;
    const char* input;
    const char* output;
};

// Here t_tokens[s][j] is the token of the move from s to t_edges[s][j], and new subsets take
// numbers from the input nonce upward. A subset of a single state can keep its own number, as in
// cases four to six. In the worked example, start 1 reaches 3 by an empty move, so it becomes 12
// with run, home and back. Run leads to 2, which reaches 3 and accepts, giving 13 with home and
// back. State 4 becomes 10, and nonce ends at 14.
const MinimizeCase kMinimizeCases[] = {
    {"worked example",
     "{'nonce': 10, 't_tokens': {1: ['run'], 3: ['home', 'back']}, 't_edges': {1: [2], 3: [4, 4]},"
     " 'epsilons': {2: {3}, 1: {3}}, 'starts': {1}, 'ends': {4, 2}}",
     "{'nonce': 14, 't_tokens': {12: ['run', 'home', 'back'], 13: ['home', 'back']}, "
     "'t_edges': {12: [13, 10, 10], 13: [10, 10]}, 'starts': {12}, 'ends': {10, 13}}"},
    // 1 ->e 0 ->e 2 ->e 3 -x-> 5 accepts "x". Walking the moves depth first
    // with a path and repairing only the states that recorded a cycle
    // leaves 1 out of the closure of 3 and loses the language entirely.
    {"closure through overlapping empty cycles",
     "{'nonce': 6, 't_tokens': {0: [], 2: [], 3: ['x']}, 't_edges': {0: [], 2: [], 3: [5]}, "
     "'epsilons': {1: {0}, 0: {2}, 2: {1, 3}, 3: {1}}, 'starts': {1}, 'ends': {5}}",
     "{'nonce': 7, 't_tokens': {6: ['x']}, 't_edges': {6: [5]}, 'starts': {6}, 'ends': {5}}"},
    {"no accepting state: the empty subset is numbered in both passes",
     "{'nonce': 10, 't_tokens': {1: ['a']}, 't_edges': {1: [2]}, 'epsilons': {}, 'starts': [1], "
     "'ends': []}",
     "{'nonce': 12, 't_tokens': {}, 't_edges': {}, 'starts': {11}, 'ends': set()}"},
    {"one accepting state keeps its number and takes no counter value",
     "{'nonce': 10, 't_tokens': {1: ['a'], 3: ['b']}, 't_edges': {1: [2], 3: [2]}, "
     "'epsilons': {}, 'starts': [1, 3], 'ends': [2]}",
     "{'nonce': 11, 't_tokens': {10: ['a', 'b']}, 't_edges': {10: [2, 2]}, 'starts': {10}, "
     "'ends': {2}}"},
    {"empty moves through a state named nowhere else",
     "{'nonce': 10, 't_tokens': {1: ['a'], 3: ['b']}, 't_edges': {1: [2], 3: [4]}, "
     "'epsilons': {2: {7}, 7: {3}}, 'starts': [1], 'ends': [4]}",
     "{'nonce': 11, 't_tokens': {1: ['a'], 10: ['b']}, 't_edges': {1: [10], 10: [4]}, "
     "'starts': {1}, 'ends': {4}}"},
    // Token ids follow first appearance, so the order of "t_tokens" decides
    // which of two new subsets is numbered first.
    {"token order a before b",
     "{'nonce': 10, 't_tokens': {1: ['x', 'x', 'y', 'y'], 2: ['a'], 3: ['a'], 4: ['b'], "
     "5: ['b']}, 't_edges': {1: [2, 3, 4, 5], 2: [6], 3: [7], 4: [8], 5: [9]}, 'epsilons': {}, "
     "'starts': [1], 'ends': [6, 7, 8, 9]}",
     "{'nonce': 13, 't_tokens': {1: ['x', 'y'], 11: ['a'], 12: ['b']}, "
     "'t_edges': {1: [11, 12], 11: [10], 12: [10]}, 'starts': {1}, 'ends': {10}}"},
    {"token order b before a",
     "{'nonce': 10, 't_tokens': {5: ['b'], 4: ['b'], 3: ['a'], 2: ['a'], "
     "1: ['x', 'x', 'y', 'y']}, 't_edges': {1: [2, 3, 4, 5], 2: [6], 3: [7], 4: [8], 5: [9]}, "
     "'epsilons': {}, 'starts': [1], 'ends': [6, 7, 8, 9]}",
     "{'nonce': 13, 't_tokens': {1: ['x', 'y'], 11: ['b'], 12: ['a']}, "
     "'t_edges': {1: [12, 11], 11: [10], 12: [10]}, 'starts': {1}, 'ends': {10}}"},
};

class Minimize : public ::testing::TestWithParam<MinimizeCase> {};

// The lock stays held for py_eval, the call and py_equals. A return of 1 means the dictionary was
// rewritten in place, and its repr is printed on a mismatch.
TEST_P(Minimize, NumbersTheResultAsTheScriptsExpect) {
    PyLock lock;
    PyObj dict = py_eval(GetParam().input);
    ASSERT_TRUE(dict.get());
    ASSERT_EQ(om_dfa_minimize_pyobject(dict.get()), 1);
    EXPECT_TRUE(py_equals(dict.get(), GetParam().output)) << py_repr(dict.get());
}

INSTANTIATE_TEST_SUITE_P(Cases, Minimize, ::testing::ValuesIn(kMinimizeCases), CaseName());

struct ClosureCase {
    const char* name;
    const char* input;
    const char* closures; // "node: members; ..." by state number, non-empty only
};

const ClosureCase kClosureCases[] = {
    {"overlapping cycles share one closure",
     "{'nonce': 6, 't_tokens': {0: [], 2: [], 3: ['x']}, 't_edges': {0: [], 2: [], 3: [5]}, "
     "'epsilons': {1: {0}, 0: {2}, 2: {1, 3}, 3: {1}}, 'starts': {1}, 'ends': {5}}",
     "0: 0 1 2 3; 1: 0 1 2 3; 2: 0 1 2 3; 3: 0 1 2 3"},
    {"a self-loop makes a state its own member",
     "{'nonce': 9, 't_tokens': {1: ['a']}, 't_edges': {1: [2]}, 'epsilons': {2: {2}}, "
     "'starts': [1], 'ends': [2]}",
     "2: 2"},
    {"a chain reaches back one or more moves, not to itself",
     "{'nonce': 9, 't_tokens': {1: ['a'], 2: ['a']}, 't_edges': {1: [3], 2: [3]}, "
     "'epsilons': {1: {2}, 2: {3}}, 'starts': [1], 'ends': [3]}",
     "2: 1; 3: 1 2"},
    {"a node of empty moves only is passed through but is no member",
     "{'nonce': 9, 't_tokens': {1: ['a'], 3: ['b']}, 't_edges': {1: [2], 3: [4]}, "
     "'epsilons': {2: {7}, 7: {3}}, 'starts': [1], 'ends': [4]}",
     "3: 2; 7: 2"},
};

class Closures : public ::testing::TestWithParam<ClosureCase> {};

TEST_P(Closures, HoldEveryStateReachedByEmptyMoves) {
    PyLock lock;
    ArenaScope arena;
    PyObj dict = py_eval(GetParam().input);
    Nfa nfa;
    TokenTable tokens(16);
    // dfa_read_pydict gives each state an internal index; nfa.index.numbers maps an index back to
    // the state number used in the dictionary.
    ASSERT_TRUE(dfa_read_pydict(dict.get(), nfa, tokens));
    // For each index i, dfa_closures fills a run of closure_count[i] entries of the shared
    // closures array, starting at closure_begin[i]. The cases show these are the states that reach
    // i by one or more empty moves: with 1 -> 2 -> 3 the closure of 3 is 1 and 2.
    dfa_closures(nfa);
    std::map<uint32_t, std::string> by_number;
    // A std::set sorts the members and drops repeats. Empty closures are left out, and std::map
    // orders the lines by state number, matching the expected strings.
    for (uint32_t i = 0; i < nfa.size(); ++i) {
        std::set<uint32_t> numbers;
        for (uint32_t k = 0; k < nfa.closure_count[i]; ++k)
            numbers.insert(nfa.index.numbers[nfa.closures[nfa.closure_begin[i] + k]]);
        std::string members;
        for (uint32_t n : numbers)
            members += (members.empty() ? "" : " ") + std::to_string(n);
        if (!numbers.empty()) by_number[nfa.index.numbers[i]] = members;
    }
    // Lines are joined as "state: members" with "; " between them.
    std::string text;
    for (auto& [state, members] : by_number)
        text += (text.empty() ? "" : "; ") + std::to_string(state) + ": " + members;
    EXPECT_EQ(text, GetParam().closures);
}

INSTANTIATE_TEST_SUITE_P(Cases, Closures, ::testing::ValuesIn(kClosureCases), CaseName());

// Empty moves run 0 -> 1 -> ... -> 200000, then 'end' leads to 200001. Every state reaches 200000
// emptily, so a walk nesting once per move would go about 200000 calls deep.
TEST(Closures, ALongChainOfEmptyMovesDoesNotExhaustTheStack) {
    PyLock lock;
    py_exec(
        "n = 200000\n"
        "chain = {'nonce': n + 2, 't_tokens': {n: ['end']}, 't_edges': {n: [n + 1]},\n"
        "         'epsilons': {i: {i + 1} for i in range(n)}, 'starts': [0], 'ends': [n + 1]}\n");
    PyObj dict = py_eval("chain");
    ASSERT_EQ(om_dfa_minimize_pyobject(dict.get()), 1);
    // The whole chain collapses into one start subset numbered with the input nonce n + 2. Here n
    // is the script global set above.
    EXPECT_TRUE(py_equals(py_eval("chain['t_tokens']").get(), "{n + 2: ['end']}"))
        << py_repr(py_eval("chain['t_tokens']").get());
}

} // namespace
