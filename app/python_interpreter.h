/* Start-up of the embedded interpreter, as the PYTHON step needs it.
 *
 * The interpreter's home is <resources>/python and its executable
 * python_executable_path(), never a python3 found on PATH (which could be a
 * virtual environment's and bring its packages along). It starts in UTF-8
 * mode whatever the locale, installs no signal handlers, and gets
 * <resources>/python/lib/pythonXY.zip/site-packages appended to sys.path.
 * Its sys.stdout and sys.stderr write each line in one piece (line
 * buffered, never write-through, whatever PYTHONUNBUFFERED says): other
 * threads write the program's own log lines to the same terminal or file.
 * On success the calling thread has released the interpreter lock for good:
 * every later call into Python takes it itself. The interpreter is never
 * finalised.
 *
 * Python's first (main) thread is the calling thread; python_step_python
 * calls ompy_setup on it right after this. */
#ifndef PYTHON_INTERPRETER_H
#define PYTHON_INTERPRETER_H

#include <QString>

/* <resources>/python/bin/python3: the interpreter's executable as the
 * interpreter itself and the scripts (sys.executable) see it. The file need
 * not exist. */
QString python_executable_path(const QString& resourcesDir);

/* Starts the interpreter. Returns false with *errorText describing why when
 * the home is missing or broken or the interpreter was already started in
 * this process; the process lives on, but no Python may be called then.
 * Only one start is attempted per process. */
bool python_start_interpreter(const QString& resourcesDir, QString* errorText);

#endif
