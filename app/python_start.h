/* Bodies of the PYTHON and APP_READY start-up steps, and the "-t" rule.
 *
 * They are plain functions so that they can run, and be tested, without the
 * application object. The application's step bodies call them on a pool
 * thread and copy the error text into the step:
 *
 *   PYTHON:    QString err;
 *              if (!python_step_python(resourcesDir, argc, argv, &err)) {
 *                  step->errorText = err;
 *                  python_apply_exit_rule(err, argc, argv);
 *              }
 *              return true;
 *   APP_READY: platform.loadingScripts(); then the same with
 *              python_step_app_ready(resourcesDir, &err).
 *
 * argc and argv are what remains after Qt took its own options out.
 *
 * On failure a body has already written its debug line (the failure text
 * and the detail, both quoted, no time stamp) and *errorText holds the
 * failure text alone:
 *   "Failed to set up Python environment:" or
 *   "Failed to start Python script loader.". */
#ifndef PYTHON_START_H
#define PYTHON_START_H

#include <QString>

/* Starts the interpreter (home <resources>/python, UTF-8 mode), then on the
 * same thread calls ompy_setup with argv, <resources>/python/bin/python3, the
 * resources directory and the build's extra start-up value, then runs
 * <resources>/init.pyc as module ormix_init. Returns true when all of it
 * succeeded. When the interpreter fails to start, ompy_setup is not called
 * and the process lives on without Python. Call it once per process. */
bool python_step_python(const QString& resourcesDir, int argc, char** argv, QString* errorText);

/* Runs <resources>/loader.pyc as module ormix_loader; any thread will do.
 * Run it only after python_step_python succeeded. Returns true on success. */
bool python_step_app_ready(const QString& resourcesDir, QString* errorText);

/* The "-t" rule after a failed step: for every argument that is exactly "-t",
 * writes errorText to the debug stream and asks the running application's
 * event loop to end with 1 (posted, so any thread may call this). "-tx" and
 * the like do not count. Does nothing without a QCoreApplication. */
void python_apply_exit_rule(const QString& errorText, int argc, char** argv);

#endif
