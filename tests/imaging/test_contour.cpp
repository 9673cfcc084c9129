// Contours: bounds growth per axis, exact 64-bit moments, the point list.
#include "img_contour.h"

#include <gtest/gtest.h>

namespace {

void expect_bounds(const img_contour* c, int x, int y, int w, int h) {
    EXPECT_EQ(c->bounds.x, x);
    EXPECT_EQ(c->bounds.y, y);
    EXPECT_EQ(c->bounds.width, w);
    EXPECT_EQ(c->bounds.height, h);
}

TEST(ImgContour, FirstPointThenBoundsGrowPerAxis) {
    img_contour* c = img_contour_create(1);
    ASSERT_NE(c, nullptr);
    expect_bounds(c, 0, 0, 0, 0);
    img_contour_add(c, {3, 7});
    expect_bounds(c, 3, 7, 1, 1);
    EXPECT_EQ(c->count, 1);
    EXPECT_EQ(c->sum_x, 3);
    EXPECT_EQ(c->sum_y, 7);
    EXPECT_EQ(c->sum_xy, 21);
    EXPECT_EQ(c->sum_xx, 9);
    EXPECT_EQ(c->sum_yy, 49);

    img_contour_add(c, {1, 9});
    expect_bounds(c, 1, 7, 3, 3);
    img_contour_add(c, {2, 8}); // inside
    expect_bounds(c, 1, 7, 3, 3);
    img_contour_add(c, {3, 7}); // on the right edge
    expect_bounds(c, 1, 7, 3, 3);
    img_contour_add(c, {4, 6}); // one further right, one further up
    expect_bounds(c, 1, 6, 4, 4);
    img_contour_add(c, {-2, 6}); // negative coordinates come as they are
    expect_bounds(c, -2, 6, 7, 4);

    EXPECT_EQ(c->count, 6);
    EXPECT_EQ(c->sum_x, 3 + 1 + 2 + 3 + 4 - 2);
    EXPECT_EQ(c->sum_xy, 21 + 9 + 16 + 21 + 24 - 12);

    // The point list grows from 5 to 7 at the 6th point, in adding order.
    ASSERT_NE(c->points, nullptr);
    EXPECT_EQ(c->points->count, 6);
    EXPECT_EQ(c->points->capacity, 7);
    const img_point* p = (const img_point*)c->points->data;
    EXPECT_EQ(p[1].x, 1);
    EXPECT_EQ(p[5].x, -2);
    EXPECT_EQ(p[5].y, 6);
    img_contour_destroy(c);
}

TEST(ImgContour, LargeMomentsDoNotWrap) {
    img_contour* c = img_contour_create(0);
    ASSERT_NE(c, nullptr);
    const int32_t x = 2000000000, y = -1500000000;
    for (int i = 0; i < 2; i++)
        img_contour_add(c, {x, y});
    EXPECT_EQ(c->points, nullptr);
    EXPECT_EQ(c->count, 2);
    EXPECT_EQ(c->sum_x, 2LL * x);
    EXPECT_EQ(c->sum_y, 2LL * y);
    EXPECT_EQ(c->sum_xx, 2LL * x * x);
    EXPECT_EQ(c->sum_xy, 2LL * x * y);
    EXPECT_EQ(c->sum_yy, 2LL * y * y);
    img_contour_destroy(c);
    img_contour_destroy(nullptr);
}

// A point list that cannot grow is reported; the point still counts.
TEST(ImgContour, AddReportsAPointListThatCannotGrow) {
    img_contour* c = img_contour_create(1);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(img_contour_add(c, {3, 7}), 0);
    const img_array kept = *c->points;
    c->points->count = c->points->capacity = INT32_MAX; // as full as a list gets
    EXPECT_EQ(img_contour_add(c, {5, 7}), -1);
    EXPECT_EQ(c->count, 2);
    expect_bounds(c, 3, 7, 3, 1);
    EXPECT_EQ(c->sum_x, 8);
    *c->points = kept;
    img_contour_destroy(c);
}

} // namespace
