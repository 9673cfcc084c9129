/* Reading and writing the automaton dictionary. */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <vector>

#include "dict_form.h"
#include "om_dfa.h"
#include "py_support.h"

namespace {

// A readable summary of what the reader made: the input's state numbers,
// its reversed edges and moves by number, and the token ids.
std::string describe(const Nfa& nfa, const TokenTable& tokens) {
    // Lists states, edges, moves, starts and ends by the input's own numbers, each sorted, so the
    // expected text does not depend on storage order. Edges print as source-token->target and
    // moves as source=>target.
    std::ostringstream out;
    // The index into num is the reader's internal state index; the value is the number the
    // dictionary used.
    const auto& num = nfa.index.numbers;
    std::set<uint32_t> states;
    // Only indices flagged in in_all_states count as states. A number seen only in empty moves,
    // like 7 in the moves case, is left out.
    for (uint32_t i = 0; i < nfa.size(); ++i)
        if (nfa.in_all_states[i]) states.insert(num[i]);
    out << "nonce " << nfa.nonce << "; states";
    for (uint32_t s : states)
        out << ' ' << s;
    std::vector<std::string> edges;
    // Edges are stored grouped by their input target t, between edge_begin[t] and edge_begin[t +
    // 1], each holding its input source and token, so printing the source first restores the
    // dictionary's direction.
    for (uint32_t t = 0; t < nfa.size(); ++t)
        for (uint32_t j = nfa.edge_begin[t]; j < nfa.edge_begin[t + 1]; ++j) {
            std::ostringstream e;
            e << num[nfa.edges[j].state] << '-' << tokens.text(nfa.edges[j].token) << "->"
              << num[t];
            edges.push_back(e.str());
        }
    std::sort(edges.begin(), edges.end());
    out << "; edges";
    for (auto& e : edges)
        out << ' ' << e;
    std::vector<std::string> moves;
    // Moves are grouped the same way, under the move's target, and epsilon_begin is read only when
    // has_epsilons reports moves.
    if (nfa.has_epsilons())
        for (uint32_t m = 0; m < nfa.size(); ++m)
            for (uint32_t j = nfa.epsilon_begin[m]; j < nfa.epsilon_begin[m + 1]; ++j)
                moves.push_back(std::to_string(num[nfa.epsilons[j]]) + "=>" +
                                std::to_string(num[m]));
    std::sort(moves.begin(), moves.end());
    out << "; moves";
    for (auto& m : moves)
        out << ' ' << m;
    // The reader's accepting states are the input's starts and its initial states are the input's
    // ends, since the stored automaton is reversed.
    std::set<uint32_t> starts, ends;
    for (uint32_t i : nfa.accepting)
        starts.insert(num[i]);
    for (uint32_t i : nfa.initial)
        ends.insert(num[i]);
    out << "; starts";
    for (uint32_t s : starts)
        out << ' ' << s;
    out << "; ends";
    for (uint32_t s : ends)
        out << ' ' << s;
    out << "; tokens";
    // Ids run from 0 in the order texts were first met.
    for (size_t id = 0; id < tokens.size(); ++id)
        out << ' ' << id << '=' << tokens.text(uint16_t(id));
    return out.str();
}

struct ReadCase {
    const char* name;
    const char* dict;
    const char* expected;
};

// Worked numbers: t_tokens is walked in dict order, so key 3 gives b id 0 before a. 2**32 + 5
// keeps 5, and -2 becomes 4294967294. In the last case 2**32 and 2**34 fold to 0, 2**33 + 2 folds
// to 2, and 2**32 + 1 => -2**32 becomes the move 1=>0.
const ReadCase kReadCases[] = {
    {"empty parts",
     "{'nonce': 0, 't_tokens': {}, 't_edges': {}, 'epsilons': {}, 'starts': [], 'ends': ()}",
     "nonce 0; states; edges; moves; starts; ends; tokens"},
    {"two empty lists give only their state",
     "{'nonce': 9, 't_tokens': {4: []}, 't_edges': {4: []}, 'epsilons': {}, 'starts': [], "
     "'ends': []}",
     "nonce 9; states 4; edges; moves; starts; ends; tokens"},
    {"one id per text, in order of first appearance; repeated edges both kept",
     "{'nonce': 9, 't_tokens': {3: ['b', 'a'], 1: ['a', 'a']}, 't_edges': {3: [4, 4], 1: [2, 2]}, "
     "'epsilons': {}, 'starts': {1}, 'ends': {2, 4}}",
     "nonce 9; states 1 2 3 4; edges 1-a->2 1-a->2 3-a->4 3-b->4; moves; starts 1; ends 2 4; "
     "tokens 0=b 1=a"},
    {"nonce keeps its low 32 bits",
     "{'nonce': 2**32 + 5, 't_tokens': {}, 't_edges': {}, 'epsilons': {}, 'starts': [], "
     "'ends': []}",
     "nonce 5; states; edges; moves; starts; ends; tokens"},
    {"a state named only in empty moves is no state",
     "{'nonce': 9, 't_tokens': {1: ['x']}, 't_edges': {1: [2]}, 'epsilons': {2: {7}, 7: {3}}, "
     "'starts': [1], 'ends': [3]}",
     "nonce 9; states 1 2 3; edges 1-x->2; moves 2=>7 7=>3; starts 1; ends 3; tokens 0=x"},
    {"keys of t_edges without t_tokens entry are not read; non-dict parts read as empty",
     "{'nonce': 9, 't_tokens': None, 't_edges': {5: [6]}, 'epsilons': 0, 'starts': (s for s in "
     "[1]), 'ends': iter([2])}",
     "nonce 9; states 1 2; edges; moves; starts 1; ends 2; tokens"},
    {"the largest state number and a negative nonce",
     "{'nonce': -2, 't_tokens': {4294967294: ['x']}, 't_edges': {4294967294: [-2]}, "
     "'epsilons': {}, 'starts': [], 'ends': []}",
     "nonce 4294967294; states 4294967294; edges 4294967294-x->4294967294; moves; starts; ends; "
     "tokens 0=x"},
    {"state numbers count modulo 2**32: keys 0 and 2**32 are one state",
     "{'nonce': 9, 't_tokens': {0: ['x'], 2**32: ['y']}, 't_edges': {0: [1], 2**32: [2**33 + 2]}, "
     "'epsilons': {2**32 + 1: {-2**32}}, 'starts': [2**34], 'ends': [1, 2]}",
     "nonce 9; states 0 1 2; edges 0-x->1 0-y->2; moves 1=>0; starts 0; ends 1 2; "
     "tokens 0=x 1=y"},
};

class ReadDict : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadDict, BuildsTheReversedAutomaton) {
    PyLock lock;
    ArenaScope arena;
    PyObj dict = py_eval(GetParam().dict);
    ASSERT_TRUE(dict.get());
    Nfa nfa;
    TokenTable tokens(16);
    // The reader is called directly, below the entry points, and must accept every case here.
    ASSERT_TRUE(dfa_read_pydict(dict.get(), nfa, tokens));
    EXPECT_EQ(describe(nfa, tokens), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadDict, ::testing::ValuesIn(kReadCases), CaseName());

struct RefusedCase {
    const char* name;
    const char* dict;  // a valid automaton with one flaw
    const char* error; // the interpreter error the call prints, or ""
};

// Edges, moves, starts and ends that the reader accepts, for cases whose flaw lies in nonce or
// t_tokens.
#define GOOD_PARTS "'t_edges': {1: [2]}, 'epsilons': {}, 'starts': [1], 'ends': [2]"

// Worked numbers: 2**32 - 1 is refused as a state, and so is -1, whose low 32 bits give the same
// 4294967295. With nonce 3, numbers handed out from 3 collide with the state 3 already in use.
const RefusedCase kRefusedCases[] = {
    {"not a dict", "[('nonce', 3)]", ""},
    {"missing key",
     "{'nonce': 3, 't_tokens': {1: ['x']}, 't_edges': {1: [2]}, 'epsilons': {}, "
     "'starts': [1]}",
     ""},
    {"t_tokens key without t_edges entry",
     "{'nonce': 3, 't_tokens': {1: ['x'], 4: []}, " GOOD_PARTS "}", ""},
    {"token list not a list", "{'nonce': 3, 't_tokens': {1: ('x',)}, " GOOD_PARTS "}", ""},
    {"target list not a list",
     "{'nonce': 3, 't_tokens': {1: ['x']}, 't_edges': {1: (2,)}, 'epsilons': {}, 'starts': [1], "
     "'ends': [2]}",
     ""},
    {"lists of unequal length", "{'nonce': 3, 't_tokens': {1: ['x', 'y']}, " GOOD_PARTS "}", ""},
    {"token not a str", "{'nonce': 3, 't_tokens': {1: [b'x']}, " GOOD_PARTS "}", ""},
    {"token without UTF-8 form", "{'nonce': 3, 't_tokens': {1: ['\\ud800']}, " GOOD_PARTS "}",
     "UnicodeEncodeError"},
    // Cut at the NUL, the two texts below would share an id.
    {"token holding a NUL character",
     "{'nonce': 4, 't_tokens': {1: ['ab', 'ab\\0c']}, 't_edges': {1: [2, 3]}, 'epsilons': {}, "
     "'starts': [1], 'ends': [2]}",
     ""},
    {"empty moves in a frozenset",
     "{'nonce': 3, 't_tokens': {1: ['x']}, 't_edges': {1: [2]}, 'epsilons': {1: frozenset({2})}, "
     "'starts': [1], 'ends': [2]}",
     ""},
    {"starts not iterable",
     "{'nonce': 3, 't_tokens': {1: ['x']}, 't_edges': {1: [2]}, 'epsilons': {}, 'starts': 1, "
     "'ends': [2]}",
     "TypeError"},
    {"ends raising while iterated",
     "{'nonce': 3, 't_tokens': {1: ['x']}, 't_edges': {1: [2]}, 'epsilons': {}, 'starts': [1], "
     "'ends': (1 // 0 for _ in [0])}",
     "ZeroDivisionError"},
    {"state number 4294967295",
     "{'nonce': 3, 't_tokens': {1: ['x']}, 't_edges': {1: [2**32 - 1]}, "
     "'epsilons': {}, 'starts': [1], 'ends': [2]}",
     ""},
    {"state number whose low 32 bits are all ones",
     "{'nonce': 3, 't_tokens': {1: ['x']}, "
     "'t_edges': {1: [2]}, 'epsilons': {}, "
     "'starts': [-1], 'ends': [2]}",
     ""},
    {"state number that does not convert",
     "{'nonce': 3, 't_tokens': {1: ['x']}, 't_edges': {1: [2**64]}, 'epsilons': {}, "
     "'starts': [1], 'ends': [2]}",
     "OverflowError"},
    {"state key that is a str",
     "{'nonce': 3, 't_tokens': {'1': ['x']}, 't_edges': {'1': [2]}, "
     "'epsilons': {}, 'starts': [1], 'ends': [2]}",
     "TypeError"},
    {"empty move to a float",
     "{'nonce': 3, 't_tokens': {1: ['x']}, 't_edges': {1: [2]}, "
     "'epsilons': {1: {2.0}}, 'starts': [1], 'ends': [2]}",
     "TypeError"},
    {"nonce that does not convert", "{'nonce': 'three', 't_tokens': {1: ['x']}, " GOOD_PARTS "}",
     "TypeError"},
    {"more than 65536 distinct token texts",
     "{'nonce': 3, 't_tokens': {1: [str(i) for i in range(65537)]}, 't_edges': {1: [2] * 65537}, "
     "'epsilons': {}, 'starts': [1], 'ends': [2]}",
     ""},
    {"new number colliding with a state at or above nonce",
     "{'nonce': 3, 't_tokens': {1: ['x', 'x']}, 't_edges': {1: [2, 3]}, 'epsilons': {}, "
     "'starts': [1], 'ends': [2, 3]}",
     ""},
    {"new numbers running past the last state number",
     "{'nonce': 2**32 - 1, 't_tokens': {1: ['x', 'x']}, 't_edges': {1: [2, 3]}, 'epsilons': {}, "
     "'starts': [1], 'ends': [2, 3]}",
     ""},
};

class RefuseDict : public ::testing::TestWithParam<RefusedCase> {};

// The flaw must be refused by both entry points alike: each returns 0, leaves no pending
// interpreter error, prints the same error name, and leaves input and outputs untouched.
TEST_P(RefuseDict, ReturnsZeroAndLeavesTheDictionaryAsItWas) {
    PyLock lock;
    PyObj dict = py_eval(GetParam().dict);
    ASSERT_TRUE(dict.get());
    std::string before = py_repr(dict.get());
    py_begin_stderr_capture();
    EXPECT_EQ(om_dfa_minimize_pyobject(dict.get()), 0);
    EXPECT_EQ(py_take_error(), "");
    EXPECT_EQ(printed_error(py_end_stderr_capture()), GetParam().error);
    // The refused dict keeps its repr, so nothing was written before the flaw was found.
    EXPECT_EQ(py_repr(dict.get()), before);

    // The same input, afresh (it may hold a one-shot iterable), as a table.
    PyObj again = py_eval(GetParam().dict);
    // Sentinels the failed call must leave as they are; the pointer is never dereferenced.
    uint8_t* table = reinterpret_cast<uint8_t*>(1);
    uint64_t size = 7;
    PyObj words = py_eval("['x']");
    py_begin_stderr_capture();
    EXPECT_EQ(om_dfa_minimize_pyobject_to_cfg(again.get(), words.get(), &table, &size), 0);
    EXPECT_EQ(py_take_error(), "");
    EXPECT_EQ(printed_error(py_end_stderr_capture()), GetParam().error);
    EXPECT_EQ(table, reinterpret_cast<uint8_t*>(1));
    EXPECT_EQ(size, 7u);
}

INSTANTIATE_TEST_SUITE_P(Cases, RefuseDict, ::testing::ValuesIn(kRefusedCases), CaseName());

TEST(WriteDict, ReplacesTheFiveKeysDropsTheEmptyMovesAndKeepsTheRest) {
    PyLock lock;
    PyObj dict = py_eval(
        "{'keep': 'me', 'nonce': 5, 't_tokens': {1: ['a'], 2: ['b']}, 't_edges': {1: [2], 2: [3]}, "
        "'epsilons': {}, 'starts': [1], 'ends': [3], 'extra': [1, 2]}");
    // Success rewrites nonce, t_tokens, t_edges, starts and ends, turns starts and ends into sets,
    // drops epsilons, and leaves keep and extra as they were.
    ASSERT_EQ(om_dfa_minimize_pyobject(dict.get()), 1);
    // A chain keeps its states: every subset has one member.
    EXPECT_TRUE(py_equals(dict.get(),
                          "{'keep': 'me', 'nonce': 5, 't_tokens': {1: ['a'], 2: ['b']}, "
                          "'t_edges': {1: [2], 2: [3]}, 'starts': {1}, 'ends': {3}, "
                          "'extra': [1, 2]}"))
        << py_repr(dict.get());
    // The key order shows the rewritten keys keep their places, so they are updated in place
    // rather than removed and added back, which would move them to the end; epsilons is gone.
    PyObj list(PyDict_Keys(dict.get()));
    EXPECT_EQ(py_repr(list.get()),
              "['keep', 'nonce', 't_tokens', 't_edges', 'starts', 'ends', 'extra']");
}

// 3000000000 is above 2147483647, so these numbers would turn negative as signed 32-bit values;
// they must come back unchanged.
TEST(WriteDict, WritesLargeStateNumbersAsNonNegativeInts) {
    PyLock lock;
    PyObj dict = py_eval("{'nonce': 4000000000, 't_tokens': {3000000000: ['a']}, 't_edges': "
                         "{3000000000: [3000000001]},"
                         " 'epsilons': {}, 'starts': [3000000000], 'ends': [3000000001]}");
    ASSERT_EQ(om_dfa_minimize_pyobject(dict.get()), 1);
    EXPECT_TRUE(py_equals(dict.get(),
                          "{'nonce': 4000000000, 't_tokens': {3000000000: ['a']}, "
                          "'t_edges': {3000000000: [3000000001]}, 'starts': {3000000000}, "
                          "'ends': {3000000001}}"))
        << py_repr(dict.get());
}

} // namespace
