/* Conversions of the interpreter's objects (see py_util.h). */
#include "py_util.h"

#include "automaton.h"

void py_report_error(const char* entry) {
    // The name is made with the error put aside: making it may fail too.
    PyObject *type, *value, *trace;
    PyErr_Fetch(&type, &value, &trace);
    PyObject* name = PyUnicode_FromString(entry);
    if (!name) PyErr_Clear();
    PyErr_Restore(type, value, trace);
    PyErr_WriteUnraisable(name);
    Py_XDECREF(name);
}

bool py_low32(PyObject* value, uint32_t* out) {
    long long v = PyLong_AsLongLong(value);
    if (v == -1 && PyErr_Occurred()) return false;
    *out = uint32_t(uint64_t(v));
    return true;
}

bool py_state_number(PyObject* value, uint32_t* out) {
    return py_low32(value, out) && *out != kNoState;
}

bool py_utf8(PyObject* value, std::string_view* out) {
    if (!PyUnicode_Check(value)) return false;
    Py_ssize_t size = 0;
    const char* text = PyUnicode_AsUTF8AndSize(value, &size);
    if (!text) return false;
    *out = std::string_view(text, size_t(size));
    return true;
}
