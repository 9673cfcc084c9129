"""Compiles one Python source to a .pyc: compile_pyc.py SOURCE OUTPUT.

Run by the embedded interpreter itself, so the byte code matches it."""
import py_compile
import sys

py_compile.compile(sys.argv[1], sys.argv[2], doraise=True)
