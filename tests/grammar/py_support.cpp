/* Test helpers for the embedded interpreter (see py_support.h). */
#include "py_support.h"

#include <gtest/gtest.h>

namespace {

// Builds one dictionary on the first call and returns it to every later call, so names bound by
// one py_exec or py_eval, such as _saved_stderr, stay visible to the next. It holds only the
// builtins at the start and is never released.
PyObject* test_namespace() {
    static PyObject* globals = [] {
        PyObject* g = PyDict_New();
        PyDict_SetItemString(g, "__builtins__", PyEval_GetBuiltins());
        return g;
    }();
    return globals;
}

std::string describe_error() {
    PyObject *type, *value, *trace;
    PyErr_Fetch(&type, &value, &trace);
    // PyErr_Fetch takes the pending error and clears it, so the interpreter is left without an
    // error and the caller only gets this text.
    std::string text = value ? py_repr(value) : "(no value)";
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(trace);
    return text;
}

} // namespace

void py_exec(const std::string& code) {
    // The same dictionary serves as globals and locals, so top-level assignments land in the
    // shared namespace.
    PyObj r(PyRun_String(code.c_str(), Py_file_input, test_namespace(), test_namespace()));
    if (!r.get()) ADD_FAILURE() << "Python raised " << describe_error() << " in:\n" << code;
}

PyObj py_eval(const std::string& expr) {
    PyObj r(PyRun_String(expr.c_str(), Py_eval_input, test_namespace(), test_namespace()));
    // The null result still goes back to the caller once the failure is recorded.
    if (!r.get()) ADD_FAILURE() << "Python raised " << describe_error() << " in: " << expr;
    return r;
}

std::string py_repr(PyObject* obj) {
    PyObj r(PyObject_Repr(obj));
    if (!r.get()) return "(repr failed)";
    const char* text = PyUnicode_AsUTF8(r.get());
    // The UTF-8 buffer belongs to the string object, so it is copied into the returned std::string
    // before r drops its reference.
    return text ? text : "(repr failed)";
}

bool py_equals(PyObject* obj, const std::string& expr) {
    PyObj expected = py_eval(expr);
    if (!expected.get()) return false;
    // A result of -1 from the comparison, as well as 0, gives false.
    return PyObject_RichCompareBool(obj, expected.get(), Py_EQ) == 1;
}

std::string py_take_error() {
    if (!PyErr_Occurred()) return "";
    PyObject *type, *value, *trace;
    PyErr_Fetch(&type, &value, &trace);
    // For a built-in exception, tp_name is the bare class name, such as "ZeroDivisionError".
    std::string name = type ? reinterpret_cast<PyTypeObject*>(type)->tp_name : "";
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(trace);
    return name;
}

void py_begin_stderr_capture() {
    // Calls must pair with py_end_stderr_capture: a second begin would overwrite the saved stream.
    py_exec("import io, sys\n"
            "_saved_stderr = sys.stderr\n"
            "sys.stderr = io.StringIO()\n");
}

std::string py_end_stderr_capture() {
    py_exec("_captured = sys.stderr.getvalue()\n"
            "sys.stderr = _saved_stderr\n");
    PyObj text = py_eval("_captured");
    const char* utf8 = text.get() ? PyUnicode_AsUTF8(text.get()) : nullptr;
    return utf8 ? utf8 : "";
}

std::string printed_error(const std::string& text) {
    size_t end = text.find_last_not_of('\n');
    if (end == std::string::npos) return "";
    // Trailing newlines are skipped before the last line is found. For example,
    // "...\nZeroDivisionError: division by zero\n\n" gives "ZeroDivisionError: division by zero"
    // and then "ZeroDivisionError". A text of only newlines gives "".
    size_t newline = text.rfind('\n', end);
    size_t begin = newline == std::string::npos ? 0 : newline + 1;
    std::string last = text.substr(begin, end + 1 - begin);
    size_t colon = last.find(':');
    return colon == std::string::npos ? "" : last.substr(0, colon);
}
