"""Makes a program folder for a script author's own scripts:

    program_folder.py PROGRAM SCRIPTS DEFAULT_INIT OUT
    program_folder.py --among FOLDERS PROGRAM SCRIPTS DEFAULT_INIT

PROGRAM is the build's program folder (build/bin), SCRIPTS the author's
folder, DEFAULT_INIT the start-up script used when SCRIPTS has no init.py.
The first form fills the folder OUT, emptied first. The second (the one
scripts/run.sh uses, with FOLDERS build/own-scripts) makes the program
folder of SCRIPTS among FOLDERS and prints its path: see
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

A package is compiled under every name it has, as the interpreter would
import it from SCRIPTS: a link beside a package is a package of its own. A
link that leads back to a folder the walk is inside (the package itself,
one above it) is left out with a notice, so a link can never make the walk
loop. Run by the interpreter the program embeds, so the byte code matches
it. A module that does not compile, or a folder that cannot be read, stops
it with one line naming the file (and line) and the reason; Ctrl+C stops it
as it stops any command, without a word, once the half-made folder is gone."""
import fcntl
import hashlib
import os
import py_compile
import re
import shutil
import signal
import sys
import tempfile

PROGRAM_FILES = ("ormix_console", "libormix.so", "EULA.txt", "LICENSES.txt")
TOP_SCRIPTS = ("init.py", "loader.py")
# What a program folder made among FOLDERS holds besides the program: a
# link to the scripts folder it was made from (a start removes the folders
# of scripts that are gone), and the program "Start on Login" names instead
# of the program itself, which a later start replaces.
SCRIPTS_LINK = "scripts"
LOGIN_LINK = "login-program"
LOGIN_SUFFIX = ".start"
LOGIN_SCRIPT = os.path.join(os.path.dirname(os.path.realpath(__file__)), "start-at-login.sh")


class Refused(Exception):
    """A program folder that cannot be made; the text says why."""


def link_or_copy(source, target):
    try:
        os.link(source, target)
    except OSError:
        shutil.copy2(source, target)


def compile_to(source, target):
    os.makedirs(os.path.dirname(target), exist_ok=True)
    try:
        py_compile.compile(source, target, doraise=True)
    except py_compile.PyCompileError as error:
        cause = error.exc_value
        if isinstance(cause, SyntaxError) and cause.lineno:
            raise Refused("%s:%d: %s" % (source, cause.lineno, cause.msg)) from None
        raise Refused("%s: %s" % (source, cause)) from None


def visible(name):
    return not name.startswith(".") and name != "__pycache__"


def is_package(path):
    return os.path.isdir(path) and os.path.isfile(os.path.join(path, "__init__.py"))


def folder_id(path):
    st = os.stat(path)
    return st.st_dev, st.st_ino


def compile_tree(source, target, shown, within, skip=()):
    """Compiles the modules and packages in source into target, but skip.
    shown is source's name in notices; within maps the real folders the walk
    is inside (by device and inode), source's among them, to their names."""
    os.makedirs(target, exist_ok=True)
    for name in sorted(os.listdir(source)):
        path = os.path.join(source, name)
        if not visible(name) or name in skip:
            continue
        if name.endswith(".py") and os.path.isfile(path):
            compile_to(path, os.path.join(target, name[:-3] + ".pyc"))
        elif is_package(path):
            folder = folder_id(path)
            if folder in within:
                print("program_folder.py: left out %s: it leads back to %s, which holds it"
                      % (os.path.join(shown, name), within[folder]), file=sys.stderr)
                continue
            within[folder] = os.path.join(shown, name)
            compile_tree(path, os.path.join(target, name), within[folder], within)
            del within[folder]


def inside(path, folder):
    """Whether the real path of path is folder's or lies below it."""
    path, folder = os.path.realpath(path), os.path.realpath(folder)
    return os.path.commonpath([path, folder]) == folder


def fill(program, scripts, default_init, out):
    if inside(scripts, out):
        raise Refused("%s lies inside %s, which is emptied first" % (scripts, out))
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
    compile_tree(scripts, os.path.join(home, "lib", archive, "site-packages"), ".",
                 {folder_id(scripts): "."}, skip=TOP_SCRIPTS)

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


def replace_link(target, path):
    """Points the link path at target in one step (a new link renamed over
    the old one)."""
    fresh = os.path.join(os.path.dirname(path), "." + os.path.basename(path) + ".new")
    if os.path.lexists(fresh):
        os.remove(fresh)
    os.symlink(target, fresh)
    os.replace(fresh, path)


def remove_unused(path):
    """Removes the program folder path unless a program runs from it: such a
    program holds a shared lock on the folder (scripts/run.sh and the login
    start take it before starting the program there, and the program takes
    one of its own). The exclusive lock is held while the folder goes, so a
    program starting from it meanwhile waits and finds it gone."""
    try:
        fd = os.open(path, os.O_RDONLY)
    except OSError:
        return
    try:
        fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        shutil.rmtree(path)
    except BlockingIOError:
        pass
    finally:
        os.close(fd)


def clean(folders):
    """Removes from folders what no start needs any more: the links (and
    login starts) of scripts folders that are gone, and the program folders
    that no link leads to and no program runs from."""
    names = set()
    entries = []
    for entry in os.listdir(folders):
        path = os.path.join(folders, entry)
        if entry.startswith("."):
            continue
        if entry.endswith(LOGIN_SUFFIX) or not os.path.islink(path):
            entries.append(entry)
        elif os.path.isdir(os.path.join(path, SCRIPTS_LINK)):
            names.add(entry)
        else:
            # Its scripts folder was renamed or deleted (or the link is
            # broken, or of an older layout that kept no such link).
            os.remove(path)
    current = {os.readlink(os.path.join(folders, name)) for name in names}
    for entry in entries:
        path = os.path.join(folders, entry)
        if entry.endswith(LOGIN_SUFFIX) and os.path.islink(path):
            if entry[:-len(LOGIN_SUFFIX)] not in names:
                os.remove(path)
        elif os.path.isdir(path) and not os.path.islink(path):
            if entry not in current:
                remove_unused(path)
        else:
            os.remove(path)  # left by an older layout


def own_program_folder(folders, program, scripts, default_init):
    """Makes the program folder of scripts among folders and returns its path.

    folders/NAME (NAME from the scripts folder's path, folder_name) is a link
    to the newest complete program folder of those scripts: each start makes
    a new one beside it, NAME.XXXXXXXX, and only then points the link at it,
    so a program already running from an earlier one keeps its own.
    folders/NAME.start leads to start-at-login.sh, which starts the newest
    one: each program folder names it as the program to start at login.
    Those no link leads to and no program runs from are removed, and so are
    the links of scripts folders that no longer exist. The caller serialises
    the starts and takes the shared lock of the returned folder before it
    lets another start in."""
    if inside(scripts, folders):
        raise Refused("%s lies inside %s, whose folders a start removes" % (scripts, folders))
    os.makedirs(folders, exist_ok=True)
    name = folder_name(scripts)
    # A Ctrl+C that comes while the folder is made is taken once its removal
    # is in place.
    signal.pthread_sigmask(signal.SIG_BLOCK, [signal.SIGINT])
    made = tempfile.mkdtemp(prefix=name + ".", dir=folders)
    try:
        signal.pthread_sigmask(signal.SIG_UNBLOCK, [signal.SIGINT])
        fill(program, scripts, default_init, made)
        os.symlink(os.path.realpath(scripts), os.path.join(made, SCRIPTS_LINK))
        os.symlink(os.path.join(os.pardir, name + LOGIN_SUFFIX), os.path.join(made, LOGIN_LINK))
        # The system resolves a relative link from the folder the link
        # really lies in: a build folder that is itself a link to another
        # disk must not count.
        replace_link(os.path.relpath(LOGIN_SCRIPT, os.path.realpath(folders)),
                     os.path.join(folders, name + LOGIN_SUFFIX))
        replace_link(os.path.basename(made), os.path.join(folders, name))
    except BaseException:
        # A second Ctrl+C must not leave the half-made folder behind.
        signal.signal(signal.SIGINT, signal.SIG_IGN)
        shutil.rmtree(made, ignore_errors=True)
        raise
    clean(folders)
    return made


def main(args):
    """Ctrl+C ends this as it ends any command, by the signal itself, without
    a word: the run script then ends the same way (status 130). It starts
    this with the signal blocked, so that the signal is taken only while the
    work runs, where it removes the half-made folder, and never in the
    interpreter's start, the imports or its exit, which would print a
    traceback."""
    message = None
    try:
        try:
            signal.pthread_sigmask(signal.SIG_UNBLOCK, [signal.SIGINT])
            if len(args) == 5 and args[0] == "--among":
                print(own_program_folder(*args[1:]))
            elif len(args) == 4:
                fill(*args)
            else:
                message = ("usage: program_folder.py PROGRAM SCRIPTS DEFAULT_INIT OUT\n"
                           "       program_folder.py --among FOLDERS PROGRAM SCRIPTS DEFAULT_INIT")
        finally:
            signal.pthread_sigmask(signal.SIG_BLOCK, [signal.SIGINT])
    except Refused as refused:
        message = "program_folder.py: %s" % refused
    except OSError as error:
        where = error.filename if error.filename is not None else "?"
        message = "program_folder.py: %s: %s" % (where, error.strerror or error)
    except KeyboardInterrupt:
        os.kill(os.getpid(), signal.SIGINT)
    # A signal that came meanwhile, or the one sent above, ends this here.
    signal.signal(signal.SIGINT, signal.SIG_DFL)
    signal.pthread_sigmask(signal.SIG_UNBLOCK, [signal.SIGINT])
    sys.exit(message)


if __name__ == "__main__":
    main(sys.argv[1:])
