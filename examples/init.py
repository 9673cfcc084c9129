"""Example start-up script: runs once the interpreter is up, before the loader.

Scripts reach the application through the C functions of libormix. The
library is already loaded into the process, so ctypes finds them by name."""
import ctypes
import sys

ormix = ctypes.CDLL(None)
for name in ("om_app_platform", "om_app_version", "om_app_branch"):
    getattr(ormix, name).restype = ctypes.c_char_p

print("init: Ormix %s (%s, build %d) on %s; Python %s; resources in %s" % (
    ormix.om_app_version().decode(),
    ormix.om_app_branch().decode(),
    ormix.om_app_build(),
    ormix.om_app_platform().decode(),
    sys.version.split()[0],
    sys._resources))
