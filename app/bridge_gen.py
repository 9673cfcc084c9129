"""Generates the C of the script bridge's cffi module `ormix_api`.

Usage: bridge_gen.py HEADER INIT_CODE OUTPUT

The entry points are the ORMIX_EXPORT declarations of ompy_ functions in
HEADER, each on one line or wrapped over several; their bodies are the
Python in INIT_CODE, which cffi stores in the module and runs on the first
call. The emitted C includes HEADER, so the compiler checks that both agree.
Run it with the interpreter the program embeds: the emitted code must match
the _cffi_backend that interpreter imports."""
import os
import re
import sys

import cffi


def entry_points(header_text):
    # A declaration may be wrapped (the formatter wraps long ones): up to its ';'.
    decls = re.findall(r"^ORMIX_EXPORT\s+([^;]*?\bompy_\w+\([^;]*\);)", header_text, re.M)
    decls = [" ".join(d.split()) for d in decls]
    if not decls:
        raise SystemExit("bridge_gen.py: no ompy_ declarations found")
    return "\n".join(decls)


def main():
    header, init_code, output = sys.argv[1:4]
    with open(header, encoding="utf-8") as f:
        api = entry_points(f.read())
    with open(init_code, encoding="utf-8") as f:
        code = f.read()

    ffibuilder = cffi.FFI()
    ffibuilder.embedding_api(api)
    ffibuilder.set_source("ormix_api", '#include "%s"\n' % os.path.basename(header))
    ffibuilder.embedding_init_code(code)
    ffibuilder.emit_c_code(output)
    # cffi leaves an unchanged file alone; the build wants a fresh time stamp.
    os.utime(output)


if __name__ == "__main__":
    main()
