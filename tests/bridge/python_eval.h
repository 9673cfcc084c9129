// Test-side access to the running interpreter: evaluate an expression or
// run statements in __main__ with the interpreter lock taken for the call.
#ifndef PYTHON_EVAL_H
#define PYTHON_EVAL_H

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <string>

// str() of the expression's value, or "<error: ...>" when it raised.
inline std::string py_run(const std::string& code, int mode) {
    PyGILState_STATE gil = PyGILState_Ensure();
    PyObject* globals = PyModule_GetDict(PyImport_AddModule("__main__"));
    PyObject* result = PyRun_String(code.c_str(), mode, globals, globals);
    std::string text;
    if (!result) {
        PyObject *type, *value, *tb;
        PyErr_Fetch(&type, &value, &tb);
        PyObject* message = value ? PyObject_Str(value) : nullptr;
        text = "<error: " + std::string(message ? PyUnicode_AsUTF8(message) : "?") + ">";
        Py_XDECREF(message);
        Py_XDECREF(type);
        Py_XDECREF(value);
        Py_XDECREF(tb);
    } else if (PyObject* str = PyObject_Str(result)) {
        text = PyUnicode_AsUTF8(str);
        Py_DECREF(str);
    }
    Py_XDECREF(result);
    PyGILState_Release(gil);
    return text;
}

inline std::string py_eval(const std::string& expr) {
    return py_run(expr, Py_eval_input);
}
inline std::string py_exec(const std::string& code) {
    return py_run(code, Py_file_input);
}

#endif
