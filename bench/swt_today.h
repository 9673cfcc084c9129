// The detector as it was before its speed-up ("today's"), loaded from the
// shared library that bench/textdetect_peers.sh builds from that commit and
// names in ORMIX_SWT_TODAY, beside this build's own entry points.
#ifndef ORMIX_BENCH_SWT_TODAY_H
#define ORMIX_BENCH_SWT_TODAY_H

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

#include "swt.h"

// The entry points of one build of the detector.
struct SwtLibrary {
    img_array* (*detect)(const uint8_t*, int32_t, int32_t, const swt_config*);
    int32_t (*len)(const img_array*);
    img_rect* (*get)(const img_array*, int32_t);
    void (*free)(img_array*);
};

inline const SwtLibrary kOurs{swt_detect, swt_len, swt_get, swt_free};

// Today's detector from the library named by ORMIX_SWT_TODAY, or null. The
// library stays loaded until the program ends.
inline const SwtLibrary* today_library() {
    static const SwtLibrary* lib = []() -> const SwtLibrary* {
        const char* path = std::getenv("ORMIX_SWT_TODAY");
        if (!path || !*path) return nullptr;
        void* h = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (!h) {
            std::fprintf(stderr, "today's detector not loaded: %s\n", dlerror());
            return nullptr;
        }
        static SwtLibrary l{};
        l.detect = reinterpret_cast<decltype(l.detect)>(dlsym(h, "swt_detect"));
        l.len = reinterpret_cast<decltype(l.len)>(dlsym(h, "swt_len"));
        l.get = reinterpret_cast<decltype(l.get)>(dlsym(h, "swt_get"));
        l.free = reinterpret_cast<decltype(l.free)>(dlsym(h, "swt_free"));
        return l.detect && l.len && l.get && l.free ? &l : nullptr;
    }();
    return lib;
}

#endif
