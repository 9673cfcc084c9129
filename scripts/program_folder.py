"""Makes a program folder for a script author's own scripts:

    program_folder.py PROGRAM SCRIPTS DEFAULT_INIT OUT
    program_folder.py --among FOLDERS PROGRAM SCRIPTS DEFAULT_INIT

PROGRAM is the build's program folder (build/bin), SCRIPTS the author's
folder, DEFAULT_INIT the start-up script used when SCRIPTS has no init.py.
The first form fills the folder OUT, emptied first. The second (the one
scripts/run.sh --scripts uses, with FOLDERS build/own-scripts) makes the
program folder of SCRIPTS among FOLDERS and prints its path: see
own_program_folder.

The program finds its scripts beside itself (its real path: links to the
program would lead it back to PROGRAM), so the folder gets links (or copies)
of the program, the library and the texts, and a "python" home of its own
whose links lead to the build's interpreter home. SCRIPTS/init.py and
SCRIPTS/loader.py become init.pyc and loader.pyc; the author's modules beside
them (NAME.py, and packages: folders with __init__.py, with their
subpackages) are compiled into the home's site-packages folder, which the
program puts on the interpreter's module search path. The scripts' own
folder never is: what the program imports comes from its own folder alone.

Each real folder is compiled once: a package reached again through a link
(to itself, to a folder above it, or to one compiled under another name
before it in sorted order) is left out with a notice, so a link can never
make the walk loop. Run by the interpreter the program embeds, so the byte
code matches it; a module that does not compile stops it with the error."""
import fcntl
import hashlib
import os
import py_compile
import re
import shutil
import sys
import tempfile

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


def folder_id(path):
    st = os.stat(path)
    return st.st_dev, st.st_ino


def compile_tree(source, target, seen, shown, skip=()):
    """Compiles the modules and packages in source into target, but skip and
    the folders in seen, which it extends: real folders, by device and inode,
    each with the name it was compiled under. shown is source's name."""
    os.makedirs(target, exist_ok=True)
    for name in sorted(os.listdir(source)):
        path = os.path.join(source, name)
        if not visible(name) or name in skip:
            continue
        if name.endswith(".py") and os.path.isfile(path):
            compile_to(path, os.path.join(target, name[:-3] + ".pyc"))
        elif is_package(path):
            folder = folder_id(path)
            if folder in seen:
                print("program_folder.py: left out %s: the same folder as %s, compiled already"
                      % (os.path.join(shown, name), seen[folder]), file=sys.stderr)
                continue
            seen[folder] = os.path.join(shown, name)
            compile_tree(path, os.path.join(target, name), seen, seen[folder])


def inside(path, folder):
    """Whether the real path of path is folder's or lies below it."""
    path, folder = os.path.realpath(path), os.path.realpath(folder)
    return os.path.commonpath([path, folder]) == folder


def fill(program, scripts, default_init, out):
    if inside(scripts, out):
        sys.exit("program_folder.py: %s lies inside %s, which is emptied first" % (scripts, out))
    os.makedirs(out, exist_ok=True)
    for name in os.listdir(out):
        path = os.path.join(out, name)
        if os.path.isdir(path) and not os.path.islink(path):
            shutil.rmtree(path)
        else:
            os.remove(path)
    for name in PROGRAM_FILES:
        link_or_copy(os.path.join(program, name), os.path.join(out, name))
    # The build's home is a tree of links to the system's library folders:
    # copy the links themselves.
    home = os.path.join(out, "python")
    shutil.copytree(os.path.join(program, "python"), home, symlinks=True)
    # The folder the program appends to the module search path (the archive
    # is named for the interpreter's version; here it is a plain folder).
    archive = "python%d%d.zip" % sys.version_info[:2]
    compile_tree(scripts, os.path.join(home, "lib", archive, "site-packages"),
                 {folder_id(scripts): "."}, ".", skip=TOP_SCRIPTS)

    init = os.path.join(scripts, "init.py")
    compile_to(init if os.path.isfile(init) else default_init, os.path.join(out, "init.pyc"))
    compile_to(os.path.join(scripts, "loader.py"), os.path.join(out, "loader.pyc"))


def folder_name(scripts):
    """The name of the program folder of scripts: its last part in safe
    characters, and a hash of its real path, which tells apart the folders of
    that name."""
    real = os.path.realpath(scripts)
    base = re.sub(r"[^A-Za-z0-9_.-]", "_", os.path.basename(real)).lstrip(".")[:40]
    return "%s-%s" % (base or "scripts", hashlib.sha256(os.fsencode(real)).hexdigest()[:12])


def in_use(path):
    """Whether a program runs from path: it holds a shared lock on the folder
    (scripts/run.sh takes it before starting the program there)."""
    try:
        fd = os.open(path, os.O_RDONLY)
    except OSError:
        return False
    try:
        fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        return False
    except BlockingIOError:
        return True
    finally:
        os.close(fd)


def own_program_folder(folders, program, scripts, default_init):
    """Makes the program folder of scripts among folders and returns its path.

    folders/NAME (NAME from the scripts folder's path, folder_name) is a link
    to the newest complete program folder of those scripts: each start makes
    a new one beside it, NAME.XXXXXXXX, and only then points the link at it,
    so a program already running from an earlier one keeps its own. Those
    that no link leads to and no program runs from are removed. The caller
    serialises the starts and takes the shared lock of the returned folder
    before it lets another start in."""
    if inside(scripts, folders):
        sys.exit("program_folder.py: %s lies inside %s, whose folders a start removes"
                 % (scripts, folders))
    os.makedirs(folders, exist_ok=True)
    name = folder_name(scripts)
    made = tempfile.mkdtemp(prefix=name + ".", dir=folders)
    try:
        fill(program, scripts, default_init, made)
        # A new link renamed over the old one replaces it in one step.
        fresh = os.path.join(folders, "." + name + ".link")
        if os.path.lexists(fresh):
            os.remove(fresh)
        os.symlink(os.path.basename(made), fresh)
        os.replace(fresh, os.path.join(folders, name))
    except BaseException:
        shutil.rmtree(made, ignore_errors=True)
        raise

    entries = [e for e in os.listdir(folders) if not e.startswith(".")]
    current = {os.readlink(os.path.join(folders, e)) for e in entries
               if os.path.islink(os.path.join(folders, e))}
    for entry in entries:
        path = os.path.join(folders, entry)
        if os.path.islink(path):
            if not os.path.exists(path):
                os.remove(path)
        elif os.path.isdir(path):
            if entry not in current and not in_use(path):
                shutil.rmtree(path)
        else:
            os.remove(path)  # left by an older layout
    return made


if __name__ == "__main__":
    if len(sys.argv) == 6 and sys.argv[1] == "--among":
        print(own_program_folder(*sys.argv[2:]))
    elif len(sys.argv) == 5:
        fill(*sys.argv[1:])
    else:
        sys.exit("usage: program_folder.py PROGRAM SCRIPTS DEFAULT_INIT OUT\n"
                 "       program_folder.py --among FOLDERS PROGRAM SCRIPTS DEFAULT_INIT")
