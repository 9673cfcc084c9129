/* Test helpers for the embedded interpreter. The test program starts the
 * interpreter once and releases its lock, as the application does, so the
 * compiler's entry points take the lock themselves. */
#ifndef ORMIX_TESTS_GRAMMAR_PY_SUPPORT_H
#define ORMIX_TESTS_GRAMMAR_PY_SUPPORT_H

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cctype>
#include <string>

#include <gtest/gtest.h>

// Holds the interpreter lock for the scope.
class PyLock {
  public:
    PyLock() : state_(PyGILState_Ensure()) {}
    ~PyLock() { PyGILState_Release(state_); }
    PyLock(const PyLock&) = delete;
    PyLock& operator=(const PyLock&) = delete;

  private:
    PyGILState_STATE state_;
};

// Owned reference; dropped at scope end. Requires the lock when destroyed.
struct PyObj {
    PyObject* p = nullptr;
    PyObj() = default;
    explicit PyObj(PyObject* owned) : p(owned) {}
    ~PyObj() { Py_XDECREF(p); }
    PyObj(PyObj&& o) noexcept : p(o.p) { o.p = nullptr; }
    PyObj& operator=(PyObj&& o) noexcept {
        std::swap(p, o.p);
        return *this;
    }
    PyObject* get() const { return p; }
};

// Runs statements in the shared test namespace. Requires the lock.
void py_exec(const std::string& code);
// Evaluates an expression in the shared test namespace (a fresh object per
// call). Requires the lock; a raised error fails the test and gives null.
PyObj py_eval(const std::string& expr);
// repr(obj). Requires the lock.
std::string py_repr(PyObject* obj);
// Whether obj == the value of expr. Requires the lock.
bool py_equals(PyObject* obj, const std::string& expr);
// The pending error's type name ("" when none); clears it. Requires the lock.
std::string py_take_error();

// Points sys.stderr at a text buffer until py_end_stderr_capture, which puts
// the stream back and returns what was written. Requires the lock.
void py_begin_stderr_capture();
std::string py_end_stderr_capture();
// The type name of the last error that a report printed to stderr names
// ("ZeroDivisionError" from its closing "ZeroDivisionError: ..." line), or
// "" for a text without one.
std::string printed_error(const std::string& text);

// Names parameterised cases after their `name` field ("lists of unequal
// length" becomes ListsOfUnequalLength).
struct CaseName {
    template <class Case> std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        std::string out;
        bool upper = true;
        for (const char* c = info.param.name; *c; ++c) {
            if (std::isalnum(static_cast<unsigned char>(*c))) {
                out += upper ? char(std::toupper(static_cast<unsigned char>(*c))) : *c;
                upper = false;
            } else {
                upper = true;
            }
        }
        return out;
    }
};

#endif
