/* Two conveniences over the edata codec: a printf-like packer that turns C
 * values into elements, and a printer of elements for diagnosis.
 *
 * Format characters of edata_fmt and the arguments each consumes:
 *   i  int                            EDATA_I32
 *   u  unsigned int                   EDATA_U32
 *   m  unsigned int (mark word)       EDATA_MARK
 *   f  double                         EDATA_F16
 *   F  double                         EDATA_F42
 *   I  int64_t                        EDATA_I64
 *   U  uint64_t                       EDATA_U64
 *   s  const char* (terminated)       EDATA_STR
 *   *  const void*, unsigned int n    EDATA_BYTES
 *   [i] [u] [f] [F] [s]  pointer to int, unsigned int, double, double or
 *      const char* items, then an unsigned int count: the array element
 *   [c] with any other c: consumes and appends nothing
 * A "[" not followed by a character and "]", and any other character, print
 * a warning to stderr and make the result an empty buffer: the elements
 * packed before are dropped too. */
#ifndef ORMIX_EDATA_FMT_H
#define ORMIX_EDATA_FMT_H

#include "edata.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Packs the values into this thread's packer buffer and returns its handle.
 * The buffer is valid until this thread's next call, and is released when
 * the thread ends: read from it or move its bytes out, but never free it. */
EdataBuf* edata_fmt(const char* format, ...);

/* Reads the next element with edata_next and prints one line for it to
 * stderr (a mark: one line for the mark and its body). Returns edata_next's
 * result, or -1 after a point or pair mark whose body did not read; prints
 * nothing when edata_next fails. Every value read is released. */
int edata_print_next(EdataBuf* buf);

/* Prints every element of the buffer through a view, up to the first that
 * does not print; returns that result (-1 at the end). Consumes nothing. */
int edata_dump(const EdataBuf* buf);

#ifdef __cplusplus
}
#endif

#endif
