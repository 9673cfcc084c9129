/* img_contour.h - pixels of one connected region, gathered as they are found.
 *
 * A contour keeps the bounding rectangle and the number of its points, their
 * list when asked to, and exact 64-bit running sums of x, y, x*y, x*x and
 * y*y, from which centroid and second moments follow without a second pass.
 */
#ifndef ORMIX_IMG_CONTOUR_H
#define ORMIX_IMG_CONTOUR_H

#include "img_array.h"
#include "img_matrix.h"

typedef struct img_contour {
    img_rect bounds;   /* smallest rectangle over the points; all 0 when empty */
    int32_t count;     /* points added */
    img_array* points; /* img_point list in adding order, or NULL; owned */
    int64_t sum_x;     /* sums over the points; unset while count is 0 */
    int64_t sum_y;
    int64_t sum_xy;
    int64_t sum_xx;
    int64_t sum_yy;
} img_contour;

/* A new empty contour, with a point list (capacity 5) when with_points is
 * non-zero. NULL when memory runs out. */
img_contour* img_contour_create(int with_points);

/* Adds one point: grows the bounds, adds the sums' terms, appends p to the
 * point list when there is one. Returns 0, or -1 when the point list could
 * not grow (the point is counted in the bounds and sums all the same). */
int img_contour_add(img_contour* c, img_point p);

/* Releases the point list, then the record. NULL does nothing. */
void img_contour_destroy(img_contour* c);

#endif
