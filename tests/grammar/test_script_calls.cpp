/* The entry points called as a script calls them: through ctypes.CDLL(None)
 * (the test program exports them as the library does). ctypes gives up the
 * interpreter lock around the call, and raises SystemError at the call when
 * a function returns with an interpreter error still set. */
#include <gtest/gtest.h>

#include <string>

#include "py_support.h"

namespace {

// The script side: argument types as a script declares them, one helper per
// entry point, and works(), which compiles a small grammar with each of the
// three and checks the results.
const char* const kScript = R"(
import ctypes
_lib = ctypes.CDLL(None)
_lib.om_dfa_minimize_strings.argtypes = [ctypes.py_object, ctypes.py_object]
_lib.om_dfa_minimize_pyobject.argtypes = [ctypes.py_object]
_lib.om_dfa_minimize_pyobject_to_cfg.argtypes = [
    ctypes.py_object, ctypes.py_object, ctypes.POINTER(ctypes.POINTER(ctypes.c_uint8)),
    ctypes.POINTER(ctypes.c_uint64)]
_lib.free.argtypes = [ctypes.c_void_p]

def strings(lists, out=None):
    return _lib.om_dfa_minimize_strings(lists, {} if out is None else out)

def pyobject(automaton):
    return _lib.om_dfa_minimize_pyobject(automaton)

def to_cfg(automaton, words, size=None):
    table = ctypes.POINTER(ctypes.c_uint8)()
    size = size if size is not None else ctypes.c_uint64()
    result = _lib.om_dfa_minimize_pyobject_to_cfg(automaton, words, ctypes.byref(table),
                                                  ctypes.byref(size))
    if result:
        _lib.free(table)
    return result

def automaton(**changes):
    d = {'nonce': 3, 't_tokens': {1: ['open']}, 't_edges': {1: [2]}, 'epsilons': {},
         'starts': [1], 'ends': [2]}
    d.update(changes)
    return d

class NoNumber:
    def __index__(self):
        raise ValueError('no state number here')

def works():
    out, d, size = {}, automaton(), ctypes.c_uint64()
    return (strings([[['open']]], out) == 1 and pyobject(d) == 1 and
            to_cfg(automaton(), ['open'], size) == 1 and
            out == {'nonce': 3, 't_tokens': {1: ['open']}, 't_edges': {1: [2]},
                    'starts': {1}, 'ends': {2}} and
            d == {'nonce': 3, 't_tokens': {1: ['open']}, 't_edges': {1: [2]},
                  'starts': {1}, 'ends': {2}} and
            size.value == 15)
)";

struct ScriptCase {
    const char* name;
    const char* call;     // a refused call, as a script makes it
    const char* function; // the entry point it reaches
    const char* error;    // the interpreter error printed, or "" for a silent refusal
};

const ScriptCase kScriptCases[] = {
    {"token without UTF-8 form", "strings([[['open', '\\udfff']]])", "om_dfa_minimize_strings",
     "UnicodeEncodeError"},
    {"token holding a NUL character", "strings([[['open\\0file']]])", "om_dfa_minimize_strings",
     ""},
    {"sequence that is not a list", "strings([[('open',)]])", "om_dfa_minimize_strings", ""},
    {"dictionary token without UTF-8 form", "pyobject(automaton(t_tokens={1: ['\\ud800']}))",
     "om_dfa_minimize_pyobject", "UnicodeEncodeError"},
    {"dictionary token holding a NUL character", "pyobject(automaton(t_tokens={1: ['open\\0']}))",
     "om_dfa_minimize_pyobject", ""},
    {"state number that is a str", "pyobject(automaton(ends=['2']))", "om_dfa_minimize_pyobject",
     "TypeError"},
    {"state number beyond 64 bits", "pyobject(automaton(t_edges={1: [2**64]}))",
     "om_dfa_minimize_pyobject", "OverflowError"},
    {"state number whose conversion raises", "pyobject(automaton(epsilons={1: {NoNumber()}}))",
     "om_dfa_minimize_pyobject", "ValueError"},
    {"nonce that is not an int", "pyobject(automaton(nonce=3.0))", "om_dfa_minimize_pyobject",
     "TypeError"},
    {"starts that cannot be iterated", "pyobject(automaton(starts=1))", "om_dfa_minimize_pyobject",
     "TypeError"},
    {"ends whose iteration raises", "pyobject(automaton(ends=(1 // 0 for _ in [0])))",
     "om_dfa_minimize_pyobject", "ZeroDivisionError"},
    {"state number 4294967295", "pyobject(automaton(ends=[2**32 - 1]))", "om_dfa_minimize_pyobject",
     ""},
    {"word list that cannot be iterated", "to_cfg(automaton(), 5)",
     "om_dfa_minimize_pyobject_to_cfg", "TypeError"},
    {"word list whose iteration raises", "to_cfg(automaton(), (1 // 0 for _ in [0]))",
     "om_dfa_minimize_pyobject_to_cfg", "ZeroDivisionError"},
    {"word without UTF-8 form", "to_cfg(automaton(), ['open', '\\udc80'])",
     "om_dfa_minimize_pyobject_to_cfg", "UnicodeEncodeError"},
    {"more words than ids", "to_cfg(automaton(), ['w%d' % i for i in range(65534)])",
     "om_dfa_minimize_pyobject_to_cfg", ""},
    {"table dictionary with a state that is not an int",
     "to_cfg(automaton(starts=[None]), ['open'])", "om_dfa_minimize_pyobject_to_cfg", "TypeError"},
    {"table dictionary token holding a NUL character",
     "to_cfg(automaton(t_tokens={1: ['\\0']}), ['open'])", "om_dfa_minimize_pyobject_to_cfg", ""},
};

class ScriptCall : public ::testing::TestWithParam<ScriptCase> {
  protected:
    static void SetUpTestSuite() {
        PyLock lock;
        py_exec(kScript);
    }
};

TEST_P(ScriptCall, RefusalGivesZeroLeavesNoErrorAndThePrintedCause) {
    PyLock lock;
    py_begin_stderr_capture();
    // A SystemError raised at the call fails py_eval, naming it.
    PyObj result = py_eval(GetParam().call);
    EXPECT_EQ(PyErr_Occurred(), nullptr);
    std::string printed = py_end_stderr_capture();
    ASSERT_NE(result.get(), nullptr);
    EXPECT_TRUE(py_equals(result.get(), "0")) << py_repr(result.get());

    EXPECT_EQ(printed_error(printed), GetParam().error) << printed;
    if (*GetParam().error)
        EXPECT_NE(printed.find(GetParam().function), std::string::npos) << printed;
    else
        EXPECT_EQ(printed, "");

    PyObj next = py_eval("works()");
    EXPECT_TRUE(next.get() && next.get() == Py_True) << "the next calls failed";
}

INSTANTIATE_TEST_SUITE_P(Cases, ScriptCall, ::testing::ValuesIn(kScriptCases), CaseName());

} // namespace
