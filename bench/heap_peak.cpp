// Counting forms of the allocation functions; see heap_peak.h. Every block
// is counted whether or not a stretch is open, so that frees of blocks made
// earlier balance.
#include "heap_peak.h"

#include <malloc.h>

#include "direct_map.h"

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
}

namespace {

long long g_live = 0;  // bytes of live blocks
long long g_start = 0; // g_live at heap_peak_start
long long g_peak = 0;  // largest g_live since then

void counted(void* p) {
    if (!p) return;
    g_live += (long long)malloc_usable_size(p);
    if (g_live > g_peak) g_peak = g_live;
}

void released(void* p) {
    if (p) g_live -= (long long)malloc_usable_size(p);
}

} // namespace

extern "C" void* malloc(size_t n) {
    void* p = __libc_malloc(n);
    counted(p);
    return p;
}

extern "C" void* calloc(size_t count, size_t size) {
    void* p = __libc_calloc(count, size);
    counted(p);
    return p;
}

extern "C" void* realloc(void* old, size_t n) {
    released(old);
    void* p = __libc_realloc(old, n);
    counted(p ? p : (n == 0 ? nullptr : old));
    return p;
}

extern "C" void free(void* p) {
    released(p);
    __libc_free(p);
}

// The C library's own mapping entry points are the ones replaced here. Only anonymous mappings are
// counted; an unmapping is taken as anonymous memory given back (file mappings made during a
// measured stretch would be miscounted; a detection makes none).
extern "C" void* mmap(void* addr, size_t length, int prot, int flags, int fd, off_t offset) {
    void* p = direct_mmap(addr, length, prot, flags, fd, offset);
    if (p != MAP_FAILED && (flags & MAP_ANONYMOUS)) {
        g_live += (long long)length;
        if (g_live > g_peak) g_peak = g_live;
    }
    return p;
}

extern "C" int munmap(void* addr, size_t length) {
    const int r = direct_munmap(addr, length);
    if (r == 0) g_live -= (long long)length;
    return r;
}

void heap_peak_start() {
    g_start = g_live;
    g_peak = g_live;
}

size_t heap_peak_stop() {
    return size_t(g_peak - g_start);
}
