// Peak heap of a stretch of code: the program's malloc, calloc, realloc and
// free are replaced by counting forms over the C library's own, and so are
// mmap and munmap for anonymous memory (large working blocks may be mapped
// directly); between heap_peak_start and heap_peak_stop the bytes of live
// blocks (usable sizes) and mappings (whole lengths, touched or not) are
// followed. Single-threaded use only: the counters are plain.
#ifndef ORMIX_BENCH_HEAP_PEAK_H
#define ORMIX_BENCH_HEAP_PEAK_H

#include <cstddef>

void heap_peak_start();

// Largest number of bytes live at once since heap_peak_start, above what
// was live at that call.
size_t heap_peak_stop();

#endif
