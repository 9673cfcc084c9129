"""Makes a program folder for a script author's own scripts:

    program_folder.py PROGRAM SCRIPTS DEFAULT_INIT OUT

PROGRAM is the build's program folder (build/bin), SCRIPTS the author's
folder, DEFAULT_INIT the start-up script used when SCRIPTS has no init.py,
OUT the folder to make (scripts/run.sh --scripts uses build/own-scripts).

The program finds its scripts beside itself (its real path: links to the
program would lead it back to PROGRAM), so OUT gets links (or copies) of the
program, the library and the texts, and a "python" home of its own whose
links lead to the build's interpreter home. SCRIPTS/init.py and
SCRIPTS/loader.py become init.pyc and loader.pyc; the author's modules beside
them (NAME.py, and packages: folders with __init__.py, with their
subpackages) are compiled into the home's site-packages folder, which the
program puts on the interpreter's module search path. The scripts' own
folder never is: what the program imports comes from its own folder alone.

OUT is made afresh each time, so a module removed from SCRIPTS (or one of
another scripts folder run before) no longer imports. Run by the interpreter
the program embeds, so the byte code matches it; a module that does not
compile stops it with the error."""
import os
import py_compile
import shutil
import sys

PROGRAM_FILES = ("ormix_console", "libormix.so", "EULA.txt", "LICENSES.txt")
TOP_SCRIPTS = ("init.py", "loader.py")


def link_or_copy(source, target):
    try:
        os.link(source, target)
    except OSError:
        shutil.copy2(source, target)


def compile_to(source, target):
    os.makedirs(os.path.dirname(target), exist_ok=True)
    py_compile.compile(source, target, doraise=True)


def visible(name):
    return not name.startswith(".") and name != "__pycache__"


def is_package(path):
    return os.path.isdir(path) and os.path.isfile(os.path.join(path, "__init__.py"))


def compile_tree(source, target, skip=()):
    """Compiles the modules and packages in source into target, but skip."""
    os.makedirs(target, exist_ok=True)
    for name in sorted(os.listdir(source)):
        path = os.path.join(source, name)
        if not visible(name) or name in skip:
            continue
        if name.endswith(".py") and os.path.isfile(path):
            compile_to(path, os.path.join(target, name[:-3] + ".pyc"))
        elif is_package(path):
            compile_tree(path, os.path.join(target, name))


def main(program, scripts, default_init, out):
    if os.path.lexists(out):
        shutil.rmtree(out)
    os.makedirs(out)
    for name in PROGRAM_FILES:
        link_or_copy(os.path.join(program, name), os.path.join(out, name))
    # The build's home is a tree of links to the system's library folders:
    # copy the links themselves.
    home = os.path.join(out, "python")
    shutil.copytree(os.path.join(program, "python"), home, symlinks=True)
    # The folder the program appends to the module search path (the archive
    # is named for the interpreter's version; here it is a plain folder).
    archive = "python%d%d.zip" % sys.version_info[:2]
    compile_tree(scripts, os.path.join(home, "lib", archive, "site-packages"), skip=TOP_SCRIPTS)

    init = os.path.join(scripts, "init.py")
    compile_to(init if os.path.isfile(init) else default_init, os.path.join(out, "init.pyc"))
    compile_to(os.path.join(scripts, "loader.py"), os.path.join(out, "loader.pyc"))


if __name__ == "__main__":
    if len(sys.argv) != 5:
        sys.exit("usage: program_folder.py PROGRAM SCRIPTS DEFAULT_INIT OUT")
    main(*sys.argv[1:])
