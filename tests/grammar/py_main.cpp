/* Test program entry: starts the embedded interpreter once and releases its
 * lock for good, as the application's start-up does, then runs the tests. */
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    Py_InitializeEx(0);
    PyEval_SaveThread();
    return RUN_ALL_TESTS();
}
