/* Small helpers for the interpreter's objects. Requires the interpreter
 * lock wherever a Python object is touched. */
#ifndef ORMIX_GRAMMAR_PY_UTIL_H
#define ORMIX_GRAMMAR_PY_UTIL_H

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>
#include <string_view>

// Prints the pending interpreter error, naming entry, to sys.stderr through
// the interpreter's unraisable-error hook (sys.unraisablehook), which leaves
// no error set. Requires: the lock and a pending error.
void py_report_error(const char* entry);

// Owns one reference.
class PyRef {
  public:
    PyRef() = default;
    explicit PyRef(PyObject* owned) : p_(owned) {}
    static PyRef borrow(PyObject* p) {
        Py_XINCREF(p);
        return PyRef(p);
    }
    ~PyRef() { Py_XDECREF(p_); }
    PyRef(PyRef&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
    PyRef& operator=(PyRef&& o) noexcept {
        if (this != &o) {
            Py_XDECREF(p_);
            p_ = o.p_;
            o.p_ = nullptr;
        }
        return *this;
    }
    PyRef(const PyRef&) = delete;
    PyRef& operator=(const PyRef&) = delete;
    PyObject* get() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

  private:
    PyObject* p_ = nullptr;
};

// Holds the interpreter lock for one call of the entry point named entry,
// from construction until release() or destruction, exactly once. An
// interpreter error still set when the lock is given back is reported
// first (py_report_error): the caller gets its result with no error set.
class GilHold {
  public:
    explicit GilHold(const char* entry) : entry_(entry), state_(PyGILState_Ensure()) {}
    ~GilHold() { release(); }
    void release() {
        if (!held_) return;
        if (PyErr_Occurred()) py_report_error(entry_);
        PyGILState_Release(state_);
        held_ = false;
    }
    GilHold(const GilHold&) = delete;
    GilHold& operator=(const GilHold&) = delete;

  private:
    const char* entry_;
    PyGILState_STATE state_;
    bool held_ = true;
};

// Keeps the cyclic garbage collector from running for the scope. Building
// hundreds of thousands of lists would otherwise start collections that walk
// every tracked object, the scripts' own included, again and again; the
// lists and dicts the compiler builds hold only str and int and form no
// cycles. The collector's previous state is restored.
class GcPause {
  public:
    GcPause() : was_enabled_(PyGC_Disable()) {}
    ~GcPause() {
        if (was_enabled_) PyGC_Enable();
    }
    GcPause(const GcPause&) = delete;
    GcPause& operator=(const GcPause&) = delete;

  private:
    int was_enabled_;
};

// The low 32 bits of an int. False (the interpreter's error left as its
// conversion set it) when the value does not convert to a 64-bit integer.
bool py_low32(PyObject* value, uint32_t* out);

// A state number: py_low32, refusing the one value that is no state.
bool py_state_number(PyObject* value, uint32_t* out);

// The UTF-8 bytes of a str. False for a non-str or a str without UTF-8 form.
bool py_utf8(PyObject* value, std::string_view* out);

#endif
