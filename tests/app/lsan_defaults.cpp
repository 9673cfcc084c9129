// Leak suppressions built into the in-process application tests (the
// program copies the console tests start read lsan.supp, which says the
// same). LeakSanitizer asks for these itself; other builds never call this.
extern "C" const char* __lsan_default_suppressions() {
    return
        // The embedded interpreter is never finalised: what it allocates
        // lives until the process ends, by design; so do the bridge's
        // buffers held by Python.
        "leak:libpython3.11\n"
        "leak:_cffi_backend\n"
        // Qt's offscreen platform plug-in does not delete the screen it
        // registered when the application object goes away.
        "leak:libqoffscreen.so\n"
        // On a real X display Qt's D-Bus link (tray and accessibility) keeps
        // a buffer libdbus never frees.
        "leak:libdbus-1.so\n"
        // fontconfig keeps its configuration and caches until the process ends.
        "leak:libfontconfig.so\n";
}
