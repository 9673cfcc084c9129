/* Interpreter start-up through the configuration API, so that a missing or
 * broken home comes back as a status to report instead of ending the
 * process, and so that UTF-8 mode is really on (it has to be chosen before
 * pre-initialisation). */
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "python_interpreter.h"

#include <QDir>

#include <atomic>

static QString home_dir(const QString& resourcesDir) {
    return QDir(resourcesDir).filePath(QStringLiteral("python"));
}

QString python_executable_path(const QString& resourcesDir) {
    return QDir(resourcesDir).filePath(QStringLiteral("python/bin/python3"));
}

// The interpreter's archive is named for its version (python311.zip).
static QString site_packages_dir(const QString& resourcesDir) {
    return QDir(resourcesDir)
        .filePath(QStringLiteral("python/lib/python%1%2.zip/site-packages")
                      .arg(PY_MAJOR_VERSION)
                      .arg(PY_MINOR_VERSION));
}

static QString status_text(const PyStatus& status) {
    QString text =
        QString::fromUtf8(status.err_msg ? status.err_msg : "interpreter start-up failed");
    if (status.func) text = QString::fromUtf8(status.func) + QStringLiteral(": ") + text;
    return text;
}

static bool preinitialize(QString* errorText) {
    PyPreConfig pre;
    PyPreConfig_InitPythonConfig(&pre);
    pre.utf8_mode = 1;
    // UTF-8 mode covers the C locale; coercion would also rewrite LC_CTYPE in
    // the environment that the host program and its children share.
    pre.coerce_c_locale = 0;
    pre.coerce_c_locale_warn = 0;
    PyStatus status = Py_PreInitialize(&pre);
    if (PyStatus_Exception(status)) {
        *errorText = status_text(status);
        return false;
    }
    return true;
}

static bool initialize(const QString& resourcesDir, QString* errorText) {
    PyConfig config;
    PyConfig_InitPythonConfig(&config);
    config.install_signal_handlers = 0;
    config.parse_argv = 0;
    // UTF-8 mode is on by now, so the bytes are decoded as UTF-8. Without an
    // executable of its own the interpreter would look for "python3" on PATH,
    // and a virtual environment found there would add its site-packages.
    PyStatus status =
        PyConfig_SetBytesString(&config, &config.home, home_dir(resourcesDir).toUtf8().constData());
    if (!PyStatus_Exception(status))
        status = PyConfig_SetBytesString(&config, &config.executable,
                                         python_executable_path(resourcesDir).toUtf8().constData());
    if (!PyStatus_Exception(status)) status = Py_InitializeFromConfig(&config);
    PyConfig_Clear(&config);
    if (PyStatus_Exception(status)) {
        *errorText = status_text(status);
        return false;
    }
    return true;
}

// Requires: the interpreter lock held.
static bool append_to_path(const QString& dir, QString* errorText) {
    PyObject* path = PySys_GetObject("path"); // borrowed
    const QByteArray utf8 = dir.toUtf8();
    PyObject* entry = PyUnicode_DecodeUTF8(utf8.constData(), utf8.size(), "surrogateescape");
    const bool ok = path && PyList_Check(path) && entry && PyList_Append(path, entry) == 0;
    Py_XDECREF(entry);
    if (!ok) {
        PyErr_Clear();
        *errorText = QStringLiteral("cannot extend sys.path");
    }
    return ok;
}

// A print writes its text and its line end in two calls; an unbuffered
// stream (PYTHONUNBUFFERED, or -u) hands each to the system at once, and a
// log line of another thread can land between them. A line-buffered stream
// that is not write-through writes a line together with its end. Requires:
// the interpreter lock. A stream that cannot be changed is left as it is.
static void write_whole_lines() {
    PyObject* kwargs =
        Py_BuildValue("{s:O,s:O}", "line_buffering", Py_True, "write_through", Py_False);
    PyObject* noArgs = PyTuple_New(0);
    for (const char* name : {"stdout", "stderr"}) {
        PyObject* stream = PySys_GetObject(name); // borrowed; None without a console
        PyObject* reconfigure = stream ? PyObject_GetAttrString(stream, "reconfigure") : nullptr;
        PyObject* done =
            reconfigure && kwargs && noArgs ? PyObject_Call(reconfigure, noArgs, kwargs) : nullptr;
        Py_XDECREF(done);
        Py_XDECREF(reconfigure);
        PyErr_Clear();
    }
    Py_XDECREF(noArgs);
    Py_XDECREF(kwargs);
}

bool python_start_interpreter(const QString& resourcesDir, QString* errorText) {
    // A second start would find a runtime that is running, or half-built
    // after a failure; neither can be started again.
    static std::atomic<bool> attempted{false};
    if (attempted.exchange(true) || Py_IsInitialized()) {
        *errorText = QStringLiteral("the interpreter can be started only once per process");
        return false;
    }
    if (!preinitialize(errorText) || !initialize(resourcesDir, errorText)) return false;
    write_whole_lines();
    const bool ok = append_to_path(site_packages_dir(resourcesDir), errorText);
    // Never restored: from here on every call into Python takes the lock itself.
    PyEval_SaveThread();
    return ok;
}
