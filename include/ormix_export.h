/* The one export marker of libormix.
 *
 * Everything is built with hidden visibility; a declaration marked
 * ORMIX_EXPORT becomes part of the library's interface (if the linker map
 * in cmake/libormix.map lists it as well). */
#ifndef ORMIX_EXPORT_H
#define ORMIX_EXPORT_H

#define ORMIX_EXPORT __attribute__((visibility("default")))

#endif
