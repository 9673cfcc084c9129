// Exports that other platforms give meaning to. Scripts call the same names
// everywhere; on this platform these do nothing or return a fixed value, and
// read no arguments.
#include "om_app.h"

extern "C" {

int system_logical_cpus(void) {
    return 1;
}

void om_inject_dragon(void) {}

void* om_webview_new(void) {
    return nullptr;
}
void om_webview_set_cb(void) {}
void om_webview_set_fullscreen(void) {}
void om_webview_set_body(void) {}
void om_webview_call_api(void) {}
void om_webview_hide(void) {}
void om_webview_show(void) {}
void om_webview_focus(void) {}
void om_webview_freeze(void) {}
void om_webview_rect_get(void) {}
void om_webview_rect_set(void) {}
void om_webview_move(void) {}
void om_webview_resize(void) {}
void om_webview_free(void) {}
}
