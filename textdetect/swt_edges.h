// What the stroke width transform needs of an image whatever the polarity:
// derivatives, the sealed edges and a table that says, for every position a
// ray can reach, what its edge probes would find. Made once per detection.
//
// Every per-pixel array here is framed: one cell of frame round the image,
// so that pixel (x, y) lies at index (y + 1) * pitch + x + 1 with pitch =
// cols + 2. A ray then follows one index, and the stroke-width map the
// transform writes (swt_stroke.h) shares it.
#ifndef SWT_EDGES_H
#define SWT_EDGES_H

#include <cstdint>

#include "img_matrix.h"
#include "swt.h"
#include "swt_block.h"

struct swt_edges {
    static constexpr uint8_t kBorderContact = 254; // first probed edge lies on the image border
    static constexpr uint8_t kOutside = 253; // on the image's outermost rows or columns, or beyond
    static constexpr uint8_t kNoContact = 255; // no probed position is an edge

    int32_t rows = 0, cols = 0;
    int64_t pitch = 0; // cols + 2

    // Both derivatives as framed 16-bit pairs (gx low, gy high half; 0 on
    // the frame; one spare pair at the end) when every value lies within
    // +-32767, else null and the S32 matrices gx and gy (not framed) hold
    // them.
    swt_block_ptr<uint32_t> pairs;
    swt_block_matrix gx, gy;

    // The edge pixels as framed indices, in raster order.
    swt_block_ptr<int32_t> pixels;
    int64_t count = 0;

    // Per framed position: kOutside on the frame and on the image's
    // outermost rows and columns; inside them, which of the five probes
    // (left, centre, right, up, down) first meets an edge, or kBorderContact
    // or kNoContact.
    swt_block_ptr<uint8_t> contact;

    int64_t cells() const { return (int64_t(rows) + 2) * pitch; }
    int32_t x_of(int64_t index) const { return int32_t(index % pitch) - 1; }
    int32_t y_of(int64_t index) const { return int32_t(index / pitch) - 1; }
};

// The probes round a ray position, in the order they are looked at.
constexpr int kSwtProbe[5][2] = {{-1, 0}, {0, 0}, {1, 0}, {0, -1}, {0, 1}};

// Edges, derivatives and contact table of a one-channel U8 image, by the
// kernel_size, edge_low and edge_high of params. Throws std::bad_alloc.
swt_edges swt_find_edges(const img_matrix* image, const swt_config& params);

#endif
