# Python side of the script bridge: runs once, when the first ompy_ entry
# point is called, in a fresh namespace that lives for the rest of the
# process. It defines the bodies of the four entry points declared in
# app/ormix_api.h. Each is called with the interpreter lock held; an
# exception that escapes one is printed to stderr and the entry point
# returns 0.
import importlib.util
import os
import sys
import traceback

sys.dont_write_bytecode = True
# SIGINT is left as the application set it: like SIGTERM and SIGHUP it ends
# the event loop in order, so the exit functions run (Ctrl+C loses nothing).

from ormix_api import ffi

# Every buffer handed to C is kept here: callers hold on to the pointers for
# the life of the process and never free them.
err_retain = []


def _retain(text):
    buf = ffi.new("char[]", text.encode("utf-8"))
    err_retain.append(buf)
    return buf


def _text(ptr, errors="strict"):
    return ffi.string(ptr).decode("utf-8", errors)


@ffi.def_extern(error=0)
def ompy_setup(argc, argv_raw, executable, resources, extra):
    # Arguments are what the user typed, in whatever encoding: bytes that are
    # not UTF-8 arrive as Python's own command line has them, surrogate
    # escaped (os.fsencode gives the bytes back). The paths and the extra
    # value are the program's own UTF-8.
    argv = [_text(argv_raw[i], "surrogateescape") for i in range(argc)]
    executable = os.path.normpath(_text(executable))
    resources = os.path.normpath(_text(resources))
    extra = _text(extra)
    sys.executable = executable
    sys._resources = resources
    sys._extra = extra
    sys.argv = [arg for arg in argv if not arg.startswith("-psn_")]
    return 1


@ffi.def_extern(error=0)
def ompy_run_script(name, path, error_out):
    name = _text(name)
    path = _text(path)
    spec = importlib.util.spec_from_file_location(name, path)
    if spec is None:
        return 0
    module = importlib.util.module_from_spec(spec)
    if module is None:
        return 0
    try:
        spec.loader.exec_module(module)
    except BaseException:
        text = traceback.format_exc()
        error_out[0] = _retain(text)
        if getattr(sys, "stdout", None) is not None and getattr(sys, "stderr", None) is not None:
            sys.stderr.write(text + "\n")
        return 0
    # Registered only now: while its code runs, the module is not importable.
    sys.modules[name] = module
    return 1


@ffi.def_extern()
def ompy_crashreport(ptr):
    import ormix.debug
    import ormix.api
    out = ormix.api.ffi.cast("char **", ptr)
    text = ormix.debug.dump_threads()
    out[0] = _retain(text)
    sys.stderr.write(text + "\n")


@ffi.def_extern()
def ompy_atexit():
    import atexit
    atexit._run_exitfuncs()
