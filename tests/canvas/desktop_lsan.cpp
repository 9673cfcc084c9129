// Leak-check suppressions of the desktop-service tests: fontconfig, D-Bus
// (which Qt's X11 platform opens) and the offscreen platform keep what they
// allocate until the process ends, or lose it when the application object
// goes, in memory the leak checker cannot trace to a live pointer.
#if defined(__SANITIZE_ADDRESS__)
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libqoffscreen.so\nleak:libdbus-1.so\n";
}
#endif
