"""Example loader: runs after init; a real application loads its modules here.

It puts two entries into the tray menu, answers them through a menu
callback, shows a notification and leaves the application running: choose
"Quit Ormix" (or the example's own quit entry, which exits with code 0) to
end it. Started with "--quit-after SECONDS [CODE]", it ends by itself with
CODE (default 0), which is handy on a machine without a tray."""
import atexit
import ctypes
import json
import sys
import threading

ormix = ctypes.CDLL(None)
ormix.om_menu_set.argtypes = [ctypes.c_char_p]
ormix.om_notify.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_bool]
ormix.om_engine_ts.restype = ctypes.c_int64

MENU_CB = ctypes.CFUNCTYPE(None, ctypes.c_uint64)
HELLO, QUIT = 1, 2
started_us = ormix.om_engine_ts()


def notify(title, body):
    ormix.om_notify(title.encode(), None, body.encode(), False)


def on_menu(item_id):
    # Called on the GUI thread: keep it short.
    if item_id == HELLO:
        seconds = (ormix.om_engine_ts() - started_us) / 1e6
        notify("Ormix example", "Hello! The scripts have been running for %.0f s." % seconds)
    elif item_id == QUIT:
        ormix.om_app_exit(0)


# The callback object must outlive every call, so it stays a module global.
menu_callback = MENU_CB(on_menu)
ormix.om_menu_set_cb(menu_callback)
ormix.om_menu_set(json.dumps([
    {"id": str(HELLO), "name": "Say hello", "clickable": True, "hotkey": "ctrl-h"},
    {"id": str(QUIT), "name": "Quit example (exit code 0)", "clickable": True},
]).encode())
notify("Ormix example", "Scripts loaded: see the tray menu.")
atexit.register(lambda: print("loader: exit functions ran", flush=True))


def quit_after(argv):
    """Reads "--quit-after SECONDS [CODE]" from the command line."""
    if "--quit-after" not in argv:
        return
    rest = argv[argv.index("--quit-after") + 1:]
    seconds = float(rest[0]) if rest else 0.0
    code = int(rest[1]) if len(rest) > 1 and rest[1].lstrip("-").isdigit() else 0
    timer = threading.Timer(seconds, ormix.om_app_exit, args=(code,))
    timer.daemon = True
    timer.start()
    print("loader: quitting with code %d in %g s" % (code, seconds), flush=True)


quit_after(sys.argv)
print("loader: ready; quit from the tray menu", flush=True)
