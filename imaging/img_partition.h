/* img_partition.h - partition of an array's elements into equivalence classes.
 *
 * Two elements share a class when a chain of elements joins them in which
 * each neighbouring pair satisfied the predicate in one order or the other.
 * The predicate is called exactly once for every ordered pair (i, j), i != j,
 * always with the element of the outer index first: n * (n - 1) calls. The
 * classes are numbered 0, 1, ... in the order of their first elements, so the
 * numbering does not depend on the order in which classes were joined.
 */
#ifndef ORMIX_IMG_PARTITION_H
#define ORMIX_IMG_PARTITION_H

#include "img_array.h"

/* Non-zero when a and b (addresses of two elements inside the array) belong
 * to one class; `data` is the caller's pointer, passed through. Need be
 * neither symmetric nor transitive. */
typedef int (*img_same_class_fn)(const void* a, const void* b, void* data);

/* Returns the number of classes and fills *classes with one int32 class
 * index per element, in element order. A null *classes receives a new array
 * (element size 4) that the caller owns and releases with img_array_destroy;
 * a given one must have element size 4 and is refilled from index 0. The
 * element array is not changed. Returns -1 when memory runs out: a null
 * *classes then stays null, and a given array that could not grow to one
 * index per element holds only the indices that fitted. */
int img_array_partition(img_array* elems, img_array** classes, img_same_class_fn same, void* data);

#endif
