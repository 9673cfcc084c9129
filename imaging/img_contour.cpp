/* img_contour.cpp - bounds, count, optional point list and exact moments. */
#include "img_contour.h"

#include <stdlib.h>

img_contour* img_contour_create(int with_points) {
    img_contour* c = (img_contour*)calloc(1, sizeof(img_contour));
    if (!c) return nullptr;
    if (with_points) {
        c->points = img_array_create((int)sizeof(img_point), 5);
        if (!c->points) {
            free(c);
            return nullptr;
        }
    }
    return c;
}

namespace {

/* Grows [origin, origin + extent) to cover p along one axis. Extents are
 * worked out in 64 bits; only a spread of 2^31 or more positions, which no
 * image has, would wrap when stored back. */
void cover(int32_t& origin, int32_t& extent, int32_t p) {
    if (p < origin) {
        extent = (int32_t)((int64_t)extent + origin - p);
        origin = p;
    } else if ((int64_t)origin + extent <= p) {
        extent = (int32_t)((int64_t)p - origin + 1);
    }
}

} // namespace

int img_contour_add(img_contour* c, img_point p) {
    int64_t x = p.x, y = p.y;
    if (c->count == 0) {
        c->bounds = img_rect{p.x, p.y, 1, 1};
        c->sum_x = x;
        c->sum_y = y;
        c->sum_xy = x * y;
        c->sum_xx = x * x;
        c->sum_yy = y * y;
        c->count = 1;
    } else {
        cover(c->bounds.x, c->bounds.width, p.x);
        cover(c->bounds.y, c->bounds.height, p.y);
        c->sum_x += x;
        c->sum_y += y;
        c->sum_xy += x * y;
        c->sum_xx += x * x;
        c->sum_yy += y * y;
        c->count++;
    }
    return c->points ? img_array_append(c->points, &p) : 0;
}

void img_contour_destroy(img_contour* c) {
    if (!c) return;
    img_array_destroy(c->points);
    free(c);
}
