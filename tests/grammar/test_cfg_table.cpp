/* Lists of token sequences, the binary state table and the entry points'
 * failure paths. */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <utility>
#include <vector>

#include "om_dfa.h"
#include "py_support.h"

namespace {

// Result code of the table entry point, left at -1 until compile_table stores it, and a private
// copy of the table bytes so the returned buffer can be freed at once.
struct Table {
    int result = -1;
    std::vector<uint8_t> bytes;
};

// Runs the table entry point and copies whatever buffer it hands back into the Table before
// releasing it with std::free. After a failed call out stays null, so bytes stays empty and
// freeing null does nothing.
Table compile_table(PyObject* dict, PyObject* words) {
    Table t;
    uint8_t* out = nullptr;
    uint64_t size = 0;
    t.result = om_dfa_minimize_pyobject_to_cfg(dict, words, &out, &size);
    if (out) t.bytes.assign(out, out + size);
    std::free(out);
    return t;
}

// Reads four bytes little-endian as a signed value. For example, FD FF FF FF gives 0xFFFFFFFD,
// which is -3; decode uses this for edge offsets that point back to earlier records.
int32_t read_i32(const uint8_t* p) {
    uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    return int32_t(v);
}

// "records R, B bytes; number: flags [word>target ...]; ..." for every record
// with edges or flags, records walked in file order: the first is the start
// state, the others follow in ascending number.
std::string decode(const std::vector<uint8_t>& b, uint32_t start) {
    // Each record is a flags byte, a 16-bit little-endian edge count, then six bytes per edge: a
    // 16-bit token id and a 32-bit offset from the record's own start. This first pass finds
    // record starts by size alone; for example, a header 0, 2, 0 spans 3 + 6 * 2 = 15 bytes.
    std::map<size_t, uint32_t> number_at;
    std::vector<size_t> offsets;
    // A tail shorter than a three-byte header is not taken as a record.
    for (size_t at = 0; at + 3 <= b.size();) {
        offsets.push_back(at);
        at += 3 + 6 * size_t(b[at + 1] | b[at + 2] << 8);
    }
    // Numbers follow file order with the start lifted to the front. With start 1 the offsets get
    // 1, 0, 2, 3 and so on, skipping 1 on the way, as the row comments of the worked table show.
    uint32_t next = 0;
    for (size_t i = 0; i < offsets.size(); ++i) {
        if (i == 0) {
            number_at[offsets[i]] = start;
            continue;
        }
        if (next == start) ++next;
        number_at[offsets[i]] = next++;
    }
    // Keyed by number, so the text lists records in ascending number rather than file order.
    std::map<uint32_t, std::string> records;
    for (size_t at : offsets) {
        unsigned n = b[at + 1] | b[at + 2] << 8;
        // Records with no edges and flags 0 are left out of the text but still counted in the
        // header, which is why 'records 11' can show only two entries.
        if (n == 0 && b[at] == 0) continue;
        std::ostringstream r;
        r << unsigned(b[at]) << " [";
        for (unsigned k = 0; k < n; ++k) {
            const uint8_t* e = &b[at + 3 + 6 * k];
            // An edge's target is its record's offset plus the signed offset. In the worked table
            // record 9 sits at byte 39 and its offset -3 lands on byte 36, which is record 8.
            size_t target = size_t(int64_t(at) + read_i32(e + 2));
            r << (k ? " " : "") << (e[0] | e[1] << 8) << '>'
              << (number_at.count(target) ? std::to_string(number_at[target]) : "?");
        }
        r << ']';
        records[number_at[at]] = r.str();
    }
    std::ostringstream out;
    out << "records " << offsets.size() << ", " << b.size() << " bytes";
    for (auto& [number, text] : records)
        out << "; " << number << ": " << text;
    return out.str();
}

TEST(Sequences, WorkedExampleMergesSharedPrefixesAndSuffixes) {
    PyLock lock;
    PyObj lists = py_eval("[[['open', 'file'], ['open', 'tab'], ['close', 'tab']]]");
    PyObj out = py_eval("{'old': 1}");
    // Three sequences in one group. Both 'open' sequences go through state 10, 'close' goes to 9,
    // and all three end in the single accepting state 8. The 'old' key already in the output
    // dictionary survives next to the written keys.
    ASSERT_EQ(om_dfa_minimize_strings(lists.get(), out.get()), 1);
    EXPECT_TRUE(py_equals(out.get(),
                          "{'old': 1, 'nonce': 11, 't_tokens': {1: ['open', 'close'], 9: ['tab'], "
                          "10: ['file', 'tab']}, 't_edges': {1: [10, 9], 9: [8], 10: [8, 8]}, "
                          "'starts': {1}, 'ends': {8}}"))
        << py_repr(out.get());
}

// lists is a Python literal of groups of token sequences; output is the expected repr of what the
// call writes into an empty dict.
struct SequenceCase {
    const char* name;
    const char* lists;
    const char* output;
};

// In the third case the sequences are a, the empty one, and a b. The start 6 is itself an end
// because the empty sequence is accepted, 7 is reached by a and accepts, and 5 follows a b.
const SequenceCase kSequenceCases[] = {
    {"no sequences: the empty subsets take 2 and 3", "[]",
     "{'nonce': 4, 't_tokens': {}, 't_edges': {}, 'starts': {3}, 'ends': set()}"},
    {"a sequence without tokens accepts the empty sequence", "[[[]]]",
     "{'nonce': 2, 't_tokens': {}, 't_edges': {}, 'starts': {1}, 'ends': {1}}"},
    {"groups are joined and empty groups skipped", "[[['a'], []], [], [['a', 'b']]]",
     "{'nonce': 8, 't_tokens': {6: ['a'], 7: ['b']}, 't_edges': {6: [7], 7: [5]}, "
     "'starts': {6}, 'ends': {5, 6, 7}}"},
};

class Sequences : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(Sequences, CompileToTheMinimalAutomaton) {
    PyLock lock;
    PyObj lists = py_eval(GetParam().lists);
    PyObj out = py_eval("{}");
    ASSERT_EQ(om_dfa_minimize_strings(lists.get(), out.get()), 1);
    EXPECT_TRUE(py_equals(out.get(), GetParam().output)) << py_repr(out.get());
}

INSTANTIATE_TEST_SUITE_P(Cases, Sequences, ::testing::ValuesIn(kSequenceCases), CaseName());

// Each malformed input must return 0 without leaving a pending interpreter error, and only the
// lone surrogate, which has no UTF-8 form, prints an error name. The output dictionary keeps just
// its 'old' entry.
TEST(Sequences, BadInputAtAnyLevelReturnsZeroAndWritesNothing) {
    PyLock lock;
    // Each with the interpreter error the call prints, or "".
    const std::pair<const char*, const char*> bad[] = {
        {"([['a']],)", ""},   {"[(['a'],)]", ""},    {"[[('a',)]]", ""},
        {"[[['a', 1]]]", ""}, {"[[['a\\0b']]]", ""}, {"[[['\\udfff']]]", "UnicodeEncodeError"},
    };
    for (auto [lists, error] : bad) {
        PyObj in = py_eval(lists);
        PyObj out = py_eval("{'old': 1}");
        // Capture starts before the call so whatever it prints to stderr can be compared with the
        // expected error name.
        py_begin_stderr_capture();
        EXPECT_EQ(om_dfa_minimize_strings(in.get(), out.get()), 0) << lists;
        EXPECT_EQ(py_take_error(), "") << lists;
        EXPECT_EQ(printed_error(py_end_stderr_capture()), error) << lists;
        EXPECT_TRUE(py_equals(out.get(), "{'old': 1}")) << lists;
    }
    // Well-formed sequences are still refused when the output is a list rather than a dict.
    PyObj in = py_eval("[[['a']]]");
    PyObj not_a_dict = py_eval("[('old', 1)]");
    EXPECT_EQ(om_dfa_minimize_strings(in.get(), not_a_dict.get()), 0);
}

// Words take ids by position: open 0, close 1, file 2, tab 3. The final states 3, 5 and 7 become
// the one accepting state 8. The start keeps 1, and the other compiled states are numbered 8, 9
// and 10, from the nonce upward.
TEST(StateTable, WorkedExampleByteForByte) {
    PyLock lock;
    PyObj dict =
        py_eval("{'nonce': 8, 't_tokens': {1: ['open', 'open', 'close'], 2: ['file'], 4: ['tab'], "
                "6: ['tab']}, 't_edges': {1: [2, 4, 6], 2: [3], 4: [5], 6: [7]}, 'epsilons': {}, "
                "'starts': {1}, 'ends': {3, 5, 7}}");
    std::string before = py_repr(dict.get());
    PyObj words = py_eval("['open', 'close', 'file', 'tab']");
    Table t = compile_table(dict.get(), words.get());
    ASSERT_EQ(t.result, 1);
    // Every number from 0 to 10 has a record, the start first and the rest ascending, with the
    // empty ones taking 3 bytes each. The total is 15 + 12 + 9 + 3 + 9 + 15 = 63 bytes.
    const std::vector<uint8_t> expected = {
        0, 2, 0, 0, 0, 48,   0,    0,    0,    1, 0, 39,   0,    0,    0,    // state 1, the start
        0, 0, 0, 0, 0, 0,    0,    0,    0,    0, 0, 0,                      // 0, 2, 3, 4
        0, 0, 0, 0, 0, 0,    0,    0,    0,                                  // 5, 6, 7
        1, 0, 0,                                                             // 8, accepting
        0, 1, 0, 3, 0, 0xFD, 0xFF, 0xFF, 0xFF,                               // 9: tab to 8
        0, 2, 0, 2, 0, 0xF4, 0xFF, 0xFF, 0xFF, 3, 0, 0xF4, 0xFF, 0xFF, 0xFF, // 10
    };
    EXPECT_EQ(t.bytes, expected);
    // The input dictionary is only read: its repr after the call matches the one taken before.
    EXPECT_EQ(py_repr(dict.get()), before);
}

struct TableCase {
    const char* name;
    const char* dict;
    const char* words;
    // Number that decode gives to the first record, which is the compiled start state.
    uint32_t start;
    const char* table;
};

// Builds an automaton dictionary literal by string-literal concatenation, with nonce 10, start 1
// and no empty moves, so only tokens, edges and ends vary per case.
#define AUTOMATON(tokens, edges, ends)                                                             \
    "{'nonce': 10, 't_tokens': " tokens ", 't_edges': " edges ", 'epsilons': {}, "                 \
    "'starts': [1], 'ends': " ends "}"

// Worked numbers: ['a', 'a', 'b'] gives a id 1 and b id 2, and 11 headers plus two edges make 33 +
// 12 = 45 bytes. A space takes 4, the index of '|', or 1, the index of '_'. 'word', 'context_word'
// and '#' take 65535, 65534 and 65533 wherever they sit in the list. The last case needs 1004
// records, so 1004 * 3 + 6 = 3018 bytes.
const TableCase kTableCases[] = {
    {"a repeated word keeps its last position",
     AUTOMATON("{1: ['a', 'b']}", "{1: [2, 3]}", "[2, 3]"), "['a', 'a', 'b']", 1,
     "records 11, 45 bytes; 1: 0 [1>10 2>10]; 10: 1 []"},
    {"space takes the id of a bar", AUTOMATON("{1: [' ']}", "{1: [2]}", "[2]"),
     "['a', 'b', 'c', 'd', '|']", 1, "records 3, 15 bytes; 1: 0 [4>2]; 2: 1 []"},
    {"space takes the id of an underscore without a bar",
     AUTOMATON("{1: [' ']}", "{1: [2]}", "[2]"), "['x', '_']", 1,
     "records 3, 15 bytes; 1: 0 [1>2]; 2: 1 []"},
    {"a listed space keeps its own id", AUTOMATON("{1: [' ']}", "{1: [2]}", "[2]"), "['|', ' ']", 1,
     "records 3, 15 bytes; 1: 0 [1>2]; 2: 1 []"},
    {"edges whose token is no word are left out", AUTOMATON("{1: [' ']}", "{1: [2]}", "[2]"),
     "['a']", 1, "records 3, 9 bytes; 2: 1 []"},
    {"fixed ids replace list positions",
     AUTOMATON("{1: ['word', 'context_word', '#']}", "{1: [2, 2, 2]}", "[2]"),
     "['#', 'context_word', 'word']", 1,
     "records 3, 27 bytes; 1: 0 [65535>2 65534>2 65533>2]; 2: 1 []"},
    {"the longest word list, with a bar but none of the fixed texts",
     AUTOMATON("{1: [' ', '#']}", "{1: [2, 2]}", "[2]"),
     "['w%d' % i for i in range(65532)] + ['|']", 1,
     "records 3, 21 bytes; 1: 0 [65532>2 65533>2]; 2: 1 []"},
    {"a lone kept # to an accepting state flags the record",
     AUTOMATON("{1: ['x', '#'], 2: ['y']}", "{1: [2, 3], 2: [3]}", "[3]"), "['y']", 1,
     "records 4, 24 bytes; 1: 1 [65533>3]; 2: 0 [0>3]; 3: 1 []"},
    {"a lone kept # to a state that does not accept does not",
     AUTOMATON("{1: ['x', '#'], 2: ['y'], 4: ['y']}", "{1: [2, 4], 2: [3], 4: [3]}", "[3]"),
     "['y']", 1, "records 11, 45 bytes; 1: 0 [65533>10]; 3: 1 []; 10: 0 [0>3]"},
    {"one record per number up to the highest, the start first",
     "{'nonce': 2000, 't_tokens': {1003: ['a']}, 't_edges': {1003: [1002]}, 'epsilons': {}, "
     "'starts': [1003], 'ends': [1002]}",
     "['a']", 1003, "records 1004, 3018 bytes; 1002: 1 []; 1003: 0 [0>1002]"},
};

class StateTable : public ::testing::TestWithParam<TableCase> {};

TEST_P(StateTable, EncodesRecordsAgainstTheWordList) {
    PyLock lock;
    PyObj dict = py_eval(GetParam().dict);
    PyObj words = py_eval(GetParam().words);
    Table t = compile_table(dict.get(), words.get());
    ASSERT_EQ(t.result, 1);
    EXPECT_EQ(decode(t.bytes, GetParam().start), GetParam().table);
}

INSTANTIATE_TEST_SUITE_P(Cases, StateTable, ::testing::ValuesIn(kTableCases), CaseName());

struct RefusedTable {
    const char* name;
    const char* dict;
    const char* words;
    const char* error; // the interpreter error the call prints, or ""
};

// The oversized table needs a record for each number up to 799999999: at least 800000000 * 3 =
// 2400000000 bytes, above 2147483647. 65534 words would need ids up to 65533, the id '#' takes in
// the fixed-ids case.
const RefusedTable kRefusedTables[] = {
    {"words not iterable", AUTOMATON("{1: ['a']}", "{1: [2]}", "[2]"), "5", "TypeError"},
    {"a word that is not a str", AUTOMATON("{1: ['a']}", "{1: [2]}", "[2]"), "['a', 2]", ""},
    {"an error raised while iterating the words", AUTOMATON("{1: ['a']}", "{1: [2]}", "[2]"),
     "(w if w else 1 // 0 for w in ['a', ''])", "ZeroDivisionError"},
    {"more words than ids below the fixed ones", AUTOMATON("{1: ['a']}", "{1: [2]}", "[2]"),
     "['w%d' % i for i in range(65534)]", ""},
    {"a table beyond 2^31 - 1 bytes",
     "{'nonce': 800000000, 't_tokens': {799999999: ['a']}, 't_edges': {799999999: [799999998]}, "
     "'epsilons': {}, 'starts': [799999999], 'ends': [799999998]}",
     "['a']", ""},
    {"a dictionary that does not read", "{'nonce': 1}", "['a']", ""},
};

class RefuseTable : public ::testing::TestWithParam<RefusedTable> {};

// The inputs are built under the lock, which is then dropped, so the call itself has to take the
// interpreter lock and give it back. PyGILState_Check reads 0 both before and after.
TEST_P(RefuseTable, ReturnsZeroLeavesTheOutputsAndFreesTheLock) {
    PyObj dict, words;
    {
        PyLock lock;
        dict = py_eval(GetParam().dict);
        words = py_eval(GetParam().words);
        // Capture begins while the lock is still held, before the inner scope ends.
        py_begin_stderr_capture();
    }
    ASSERT_EQ(PyGILState_Check(), 0);
    // Sentinel values that a failed call must not overwrite; the pointer is only compared, never
    // dereferenced.
    uint8_t* out = reinterpret_cast<uint8_t*>(16);
    uint64_t size = 5;
    EXPECT_EQ(om_dfa_minimize_pyobject_to_cfg(dict.get(), words.get(), &out, &size), 0);
    EXPECT_EQ(PyGILState_Check(), 0);
    EXPECT_EQ(out, reinterpret_cast<uint8_t*>(16));
    EXPECT_EQ(size, 5u);
    // The lock is taken again to inspect the interpreter error state and the captured stderr.
    PyLock lock;
    EXPECT_EQ(py_take_error(), "");
    EXPECT_EQ(printed_error(py_end_stderr_capture()), GetParam().error);
    // Dropped here while the lock is held; at scope end the lock, declared after them, would be
    // destroyed first.
    dict = PyObj();
    words = PyObj();
}

INSTANTIATE_TEST_SUITE_P(Cases, RefuseTable, ::testing::ValuesIn(kRefusedTables), CaseName());

// Each entry point returns 0 when its input object, its words or its output pointer is null.
TEST(EntryPoints, NullArgumentsReturnZero) {
    PyLock lock;
    PyObj d = py_eval("{}");
    uint8_t* out = nullptr;
    uint64_t size = 0;
    EXPECT_EQ(om_dfa_minimize_pyobject(nullptr), 0);
    EXPECT_EQ(om_dfa_minimize_strings(nullptr, d.get()), 0);
    EXPECT_EQ(om_dfa_minimize_pyobject_to_cfg(d.get(), nullptr, &out, &size), 0);
    EXPECT_EQ(om_dfa_minimize_pyobject_to_cfg(d.get(), d.get(), nullptr, &size), 0);
}

} // namespace
