// Filters given an input whose output could not be allocated within the
// 2^31-byte limit leave the output pointer NULL and read nothing (the input
// here has no storage at all).
#include "img_canny.h"
#include "img_gradient.h"
#include "img_seal.h"

#include <gtest/gtest.h>

namespace {

TEST(ImgOversize, OutputThatCannotBeMadeStaysNull) {
    // A header alone, as a caller could fill it in: 70000 x 70000 bytes.
    img_matrix huge{IMG_U8 | 1 | IMG_DENSE | IMG_EXTERNAL_HEADER, 70000, 70000, 70000, nullptr};

    img_matrix* edges = nullptr;
    img_edge_detect(&huge, &edges, 0, 3, 124, 204);
    EXPECT_EQ(edges, nullptr);

    img_matrix* sealed = nullptr;
    img_seal_outline_gaps(&huge, &sealed, 0);
    EXPECT_EQ(sealed, nullptr);

    img_matrix *angle = nullptr, *magnitude = nullptr;
    img_gradient_polar(&huge, &angle, 0, &magnitude, 0, 3, 3);
    EXPECT_EQ(angle, nullptr);
    EXPECT_EQ(magnitude, nullptr);
}

} // namespace
