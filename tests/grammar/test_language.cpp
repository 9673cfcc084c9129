/* Property test: on seeded random small automata with empty moves, the
 * compiled automaton is deterministic, trim and minimal, and accepts exactly
 * the input's token sequences (checked by brute force up to length 6). */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "om_dfa.h"
#include "py_support.h"

namespace {

// Each seed checks every word up to length 6: 1 + 3 + 9 + 27 + 81 + 243 + 729 = 1093 words with
// three tokens, or 127 with two.
constexpr int kCases = 300;
constexpr int kMaxLength = 6;
// Token index x is written as kAlphabet[x] in the dictionary text.
const char* const kAlphabet[] = {"a", "b", "c"};

// The dictionary form, read forwards.
struct Automaton {
    uint32_t nonce = 0;
    std::map<uint32_t, std::vector<std::pair<int, uint32_t>>> edges; // token index, target
    // Empty moves, from a source to its set of targets.
    std::map<uint32_t, std::set<uint32_t>> moves;
    std::set<uint32_t> starts, ends;
};

// Builds 1 to 6 states numbered from base 0, 100 or 200, with up to 3 edges each on random tokens,
// plus up to two extra nodes used only by moves. The nonce is base + nodes + 0 to 2, so it is
// above every number used.
Automaton random_automaton(std::mt19937& rng, int tokens) {
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    Automaton a;
    int states = 1 + pick(6);
    int nodes = states + pick(3); // the extra ones appear only in empty moves
    uint32_t base = uint32_t(pick(3) * 100);
    for (int s = 0; s < states; ++s) {
        // Creates the entry even when no edges follow, so to_python writes both lists for every
        // state.
        a.edges[base + s];
        for (int e = pick(4); e > 0; --e)
            a.edges[base + s].push_back({pick(tokens), base + pick(states)});
    }
    for (int k = pick(2 * nodes); k > 0; --k)
        a.moves[base + pick(nodes)].insert(base + pick(nodes));
    for (int s = 0; s < states; ++s) {
        if (pick(3) == 0) a.starts.insert(base + s);
        if (pick(3) == 0) a.ends.insert(base + s);
    }
    // When no start was drawn, base is made a start three times in four; otherwise the automaton
    // keeps no start, so an empty language is also tested.
    if (a.starts.empty() && pick(4) > 0) a.starts.insert(base);
    a.nonce = base + nodes + pick(3);
    return a;
}

// t_tokens and t_edges are written side by side from one walk, so their keys and list lengths
// match. Trailing commas are valid Python, and a move set is never empty because each key is
// created by an insert.
std::string to_python(const Automaton& a) {
    std::ostringstream t, e, m;
    for (auto& [s, list] : a.edges) {
        t << s << ": [";
        e << s << ": [";
        for (auto& [x, target] : list) {
            t << '\'' << kAlphabet[x] << "', ";
            e << target << ", ";
        }
        t << "], ";
        e << "], ";
    }
    for (auto& [k, set] : a.moves) {
        m << k << ": {";
        for (uint32_t to : set)
            m << to << ", ";
        m << "}, ";
    }
    std::ostringstream d;
    d << "{'nonce': " << a.nonce << ", 't_tokens': {" << t.str() << "}, 't_edges': {" << e.str()
      << "}, 'epsilons': {" << m.str() << "}, 'starts': [";
    for (uint32_t s : a.starts)
        d << s << ", ";
    d << "], 'ends': [";
    for (uint32_t s : a.ends)
        d << s << ", ";
    d << "]}";
    return d.str();
}

// Worklist closure: insert reports a new member only once, so each state is pushed at most once
// and cycles of moves end.
void close_over_moves(const Automaton& a, std::set<uint32_t>& set) {
    std::vector<uint32_t> work(set.begin(), set.end());
    while (!work.empty()) {
        uint32_t s = work.back();
        work.pop_back();
        auto it = a.moves.find(s);
        if (it == a.moves.end()) continue;
        for (uint32_t to : it->second)
            if (set.insert(to).second) work.push_back(to);
    }
}

// Subset simulation: closes the starts over moves, then for each token steps every current state
// and closes again. A state with no edge entry simply drops out.
bool accepts(const Automaton& a, const std::vector<int>& word) {
    std::set<uint32_t> current = a.starts;
    close_over_moves(a, current);
    for (int x : word) {
        std::set<uint32_t> next;
        for (uint32_t s : current) {
            auto it = a.edges.find(s);
            if (it == a.edges.end()) continue;
            for (auto& [token, target] : it->second)
                if (token == x) next.insert(target);
        }
        close_over_moves(a, next);
        current.swap(next);
    }
    for (uint32_t s : current)
        if (a.ends.count(s)) return true;
    return false;
}

// Reads the compiler's output dictionary back. Requires the lock.
Automaton read_result(PyObject* dict) {
    Automaton a;
    // All references here are borrowed; texts map a to 0, b to 1 and anything else to 2.
    a.nonce = uint32_t(PyLong_AsUnsignedLong(PyDict_GetItemString(dict, "nonce")));
    PyObject* tokens = PyDict_GetItemString(dict, "t_tokens");
    PyObject* edges = PyDict_GetItemString(dict, "t_edges");
    Py_ssize_t pos = 0;
    PyObject *key, *list;
    while (PyDict_Next(tokens, &pos, &key, &list)) {
        uint32_t s = uint32_t(PyLong_AsUnsignedLong(key));
        // The same key finds the targets list that runs parallel to the tokens list.
        PyObject* targets = PyDict_GetItem(edges, key);
        for (Py_ssize_t i = 0; i < PyList_GET_SIZE(list); ++i) {
            std::string text = PyUnicode_AsUTF8(PyList_GET_ITEM(list, i));
            int x = text == "a" ? 0 : text == "b" ? 1 : 2;
            a.edges[s].push_back({x, uint32_t(PyLong_AsUnsignedLong(PyList_GET_ITEM(targets, i)))});
        }
    }
    for (auto [name, set] : {std::pair{"starts", &a.starts}, std::pair{"ends", &a.ends}}) {
        PyObj it(PyObject_GetIter(PyDict_GetItemString(dict, name)));
        // PyIter_Next returns a new reference, hence the Py_DECREF; it returns null once the
        // iterable is exhausted.
        while (PyObject* v = PyIter_Next(it.get())) {
            set->insert(uint32_t(PyLong_AsUnsignedLong(v)));
            Py_DECREF(v);
        }
    }
    return a;
}

// Collects every number the output names as a start, end, edge source or target.
std::set<uint32_t> states_of(const Automaton& d) {
    std::set<uint32_t> states(d.starts.begin(), d.starts.end());
    states.insert(d.ends.begin(), d.ends.end());
    for (auto& [s, list] : d.edges) {
        states.insert(s);
        for (auto& e : list)
            states.insert(e.second);
    }
    return states;
}

// Number of classes of states that accept the same continuations (Moore's
// refinement); equals the number of states exactly when d is minimal.
size_t equivalence_classes(const Automaton& d, const std::set<uint32_t>& states, int tokens) {
    std::map<uint32_t, int> cls;
    for (uint32_t s : states)
        cls[s] = d.ends.count(s) ? 1 : 0;
    // Classes start split by acceptance. Each round a state's signature is its class plus, per
    // token, its target's class, or -1 when it has none. Splitting only grows the count, so an
    // unchanged count means the partition is stable.
    for (size_t count = 0;;) {
        std::map<std::vector<int>, int> signature_ids;
        std::map<uint32_t, int> next;
        for (uint32_t s : states) {
            std::vector<int> sig{cls[s]};
            for (int x = 0; x < tokens; ++x) {
                int target = -1;
                auto it = d.edges.find(s);
                if (it != d.edges.end())
                    for (auto& e : it->second)
                        if (e.first == x) target = cls[e.second];
                sig.push_back(target);
            }
            // emplace keeps the id of a signature already seen, so states with equal signatures
            // share a class.
            next[s] = signature_ids.emplace(sig, int(signature_ids.size())).first->second;
        }
        if (signature_ids.size() == count) return count;
        count = signature_ids.size();
        cls.swap(next);
    }
}

void check_case(int seed) {
    std::mt19937 rng(seed);
    // Two or three tokens, drawn from the seeded generator so each case reproduces.
    int tokens = 2 + int(rng() % 2);
    Automaton input = random_automaton(rng, tokens);
    std::string text = to_python(input);
    SCOPED_TRACE(text);

    PyLock lock;
    PyObj dict = py_eval(text);
    ASSERT_EQ(om_dfa_minimize_pyobject(dict.get()), 1);
    Automaton out = read_result(dict.get());

    // The output must have exactly one start state.
    ASSERT_EQ(out.starts.size(), 1u);
    const uint32_t start = *out.starts.begin();
    std::set<uint32_t> states = states_of(out);
    for (uint32_t s : states) {
        EXPECT_TRUE(s < out.nonce) << "state " << s << " not below nonce " << out.nonce;
        // An output state is either a number the input used as an edge key, start, end or edge
        // target, or a fresh number at or above the input nonce. Numbers that appear only in moves
        // do not qualify.
        bool kept = input.edges.count(s) || input.starts.count(s) || input.ends.count(s);
        for (auto& [k, list] : input.edges)
            for (auto& e : list)
                kept = kept || e.second == s;
        EXPECT_TRUE(kept || s >= input.nonce) << "state " << s;
        std::set<int> seen;
        // Determinism: no token appears twice among a state's edges.
        for (auto& e : out.edges[s])
            EXPECT_TRUE(seen.insert(e.first).second) << "nondeterministic at " << s;
    }

    // Trim: every state is reached from the start and reaches acceptance.
    std::set<uint32_t> reached{start};
    std::vector<uint32_t> work{start};
    while (!work.empty()) {
        uint32_t s = work.back();
        work.pop_back();
        for (auto& e : out.edges[s])
            if (reached.insert(e.second).second) work.push_back(e.second);
    }
    EXPECT_EQ(reached, states);
    // Backward fixpoint: a state becomes live once an edge leads to a live state, repeated until a
    // pass adds none.
    std::set<uint32_t> live = out.ends;
    for (bool grew = true; grew;) {
        grew = false;
        for (auto& [s, list] : out.edges)
            for (auto& e : list)
                if (live.count(e.second) && live.insert(s).second) grew = true;
    }
    // With no ends the language is empty, and the output must be the lone start state.
    if (!out.ends.empty())
        EXPECT_EQ(live, states);
    else
        EXPECT_EQ(states.size(), 1u);

    // The output is minimal when no two states share a class.
    EXPECT_EQ(equivalence_classes(out, states, tokens), states.size());

    std::vector<int> word;
    // Depth-first over all words up to kMaxLength, comparing both automata on each word.
    std::function<void()> enumerate = [&] {
        ASSERT_EQ(accepts(out, word), accepts(input, word)) << "length " << word.size();
        if (int(word.size()) == kMaxLength) return;
        for (int x = 0; x < tokens; ++x) {
            word.push_back(x);
            enumerate();
            word.pop_back();
            // ASSERT_EQ returns only from the current call, so after a fatal failure the recursion
            // stops here instead of running on.
            if (::testing::Test::HasFatalFailure()) return;
        }
    };
    enumerate();
}

TEST(Language, RandomAutomataWithEmptyMovesCompileToTheirMinimalAutomaton) {
    for (int seed = 1; seed <= kCases; ++seed) {
        check_case(seed);
        // Stops at the first failing seed and names it, since the SCOPED_TRACE with the dict text
        // covers only that seed's failures.
        if (::testing::Test::HasFailure()) {
            ADD_FAILURE() << "seed " << seed;
            return;
        }
    }
}

} // namespace
