// Edges, derivatives and the contact table of one image.
//
// The edge detector's derivatives are the transform's: made once and kept
// as 16-bit pairs whenever they fit (always so for 8-bit images with the
// usual kernels), which halves what the rays read.
#include "swt_edges.h"

#include <algorithm>
#include <cstring>

#include "img_canny.h"
#include "img_derivative.h"

namespace {

// Both derivatives as framed 16-bit pairs when every value allows; gx and
// gy are then released.
void pack_gradients(swt_edges& e) {
    auto pairs = swt_block<uint32_t>(size_t(e.cells()) + 1, true);
    uint32_t* out = pairs.get();
    for (int y = 0; y < e.rows; ++y) {
        const int32_t* gx =
            reinterpret_cast<const int32_t*>(e.gx.view.data + int64_t(y) * e.gx.view.step);
        const int32_t* gy =
            reinterpret_cast<const int32_t*>(e.gy.view.data + int64_t(y) * e.gy.view.step);
        uint32_t* row = out + (int64_t(y) + 1) * e.pitch + 1;
        // A value lies outside +-32767 when it shifted by 32767 exceeds 65534
        // as unsigned.
        uint32_t outside = 0;
        for (int x = 0; x < e.cols; ++x) {
            const uint32_t ux = uint32_t(gx[x]), uy = uint32_t(gy[x]);
            outside |= uint32_t(ux + 32767u > 65534u) | uint32_t(uy + 32767u > 65534u);
            row[x] = (ux & 0xffff) | uy << 16;
        }
        if (outside) return;
    }
    e.pairs = std::move(pairs);
    e.gx = swt_block_matrix();
    e.gy = swt_block_matrix();
}

// Closes the diagonal contacts of the framed edge map (cells 0 or 1, zero
// frame) into sealed, same layout: a cell becomes an edge when a diagonal
// pair of edges meets at it, i.e. an edge above or below it and one left or
// right of it. Returns the number of edge cells of sealed.
int64_t seal(const swt_edges& e, const uint8_t* edges, uint8_t* sealed) {
    int64_t count = 0;
    for (int y = 0; y < e.rows; ++y) {
        const uint8_t* up = edges + int64_t(y) * e.pitch;
        const uint8_t* row = up + e.pitch;
        const uint8_t* down = row + e.pitch;
        uint8_t* out = sealed + (int64_t(y) + 1) * e.pitch;
        uint32_t row_count = 0;
        for (int x = 1; x <= e.cols; ++x) {
            const uint8_t v = row[x] | ((up[x] | down[x]) & (row[x - 1] | row[x + 1]));
            out[x] = v;
            row_count += v;
        }
        count += row_count;
    }
    return count;
}

// The count edge cells of the framed map, as framed indices in raster
// order.
void list_pixels(swt_edges& e, const uint8_t* sealed, int64_t count) {
    e.pixels = swt_block<int32_t>(size_t(count));
    int32_t* out = e.pixels.get();
    for (int y = 0; y < e.rows; ++y) {
        const int32_t base = int32_t((int64_t(y) + 1) * e.pitch);
        const uint8_t* row = sealed + base;
        int x = 1;
        // Most of a row is no edge: eight cells at a time while they are 0.
        for (; x + 8 <= e.cols + 1; x += 8) {
            uint64_t eight;
            std::memcpy(&eight, row + x, sizeof eight);
            if (eight == 0) continue;
            for (int i = 0; i < 8; ++i)
                if (row[x + i]) *out++ = base + x + i;
        }
        for (; x <= e.cols; ++x)
            if (row[x]) *out++ = base + x;
    }
    e.count = count;
}

// The contact code of every position: the first probe k (left, centre,
// right, up, down) whose cell is an edge, kBorderContact when that cell lies
// on the image border, kNoContact when none is. Positions on the frame and
// on the image's outermost rows and columns end a ray (kOutside); inside
// them all five probes lie inside the image, so each row is one branch-free
// pass over three rows of the edge map.
void mark_contacts(swt_edges& e, const uint8_t* sealed) {
    const int rows = e.rows, cols = e.cols;
    const int64_t pc = e.pitch;
    e.contact = swt_block<uint8_t>(size_t(e.cells()));
    uint8_t* contact = e.contact.get();
    std::fill_n(contact, size_t(e.cells()), swt_edges::kOutside);
    if (cols < 3) return; // no position lies inside
    constexpr uint8_t none = swt_edges::kNoContact, border = swt_edges::kBorderContact;
    for (int y = 1; y <= rows - 2; ++y) {
        const uint8_t* row = sealed + (y + 1) * pc + 1; // column 0
        const uint8_t* up = row - pc;
        const uint8_t* down = row + pc;
        uint8_t* out = contact + (y + 1) * pc + 1;
        for (int x = 1; x <= cols - 2; ++x) {
            uint8_t code = down[x] ? 4 : none;
            code = up[x] ? 3 : code;
            code = row[x + 1] ? 2 : code;
            code = row[x] ? 1 : code;
            code = row[x - 1] ? 0 : code;
            out[x] = code;
        }
        // Probes that reach the border: left from column 1, right from
        // column cols - 2, up from row 1, down from row rows - 2.
        if (out[1] == 0) out[1] = border;
        if (out[cols - 2] == 2) out[cols - 2] = border;
        if (y == 1 || y == rows - 2)
            for (int x = 1; x <= cols - 2; ++x)
                if ((y == 1 && out[x] == 3) || (y == rows - 2 && out[x] == 4)) out[x] = border;
    }
}

} // namespace

swt_edges swt_find_edges(const img_matrix* image, const swt_config& params) {
    swt_edges e;
    e.rows = image->rows;
    e.cols = image->cols;
    e.pitch = int64_t(image->cols) + 2;
    // The working matrices live in blocks: the derivative and edge functions
    // write into them as given.
    swt_block_matrix_make(&e.gx, e.rows, e.cols, IMG_S32);
    swt_block_matrix_make(&e.gy, e.rows, e.cols, IMG_S32);
    img_matrix* out = &e.gx.view;
    img_derivative(image, &out, 0, params.kernel_size, 0);
    out = &e.gy.view;
    img_derivative(image, &out, 0, 0, params.kernel_size);
    // The edge detector writes 0 or 1 into the image part of a framed map
    // whose frame stays 0, so that sealing and the contact table read every
    // neighbour without a bounds test.
    auto edges = swt_block<uint8_t>(size_t(e.cells()), true);
    img_matrix edge_view = img_matrix_view(e.rows, e.cols, IMG_U8 | 1, edges.get() + e.pitch + 1);
    edge_view.step = int32_t(e.pitch);
    img_edge_detect_gradients(&e.gx.view, &e.gy.view, &edge_view, double(params.edge_low),
                              double(params.edge_high));
    auto sealed = swt_block<uint8_t>(size_t(e.cells()), true);
    const int64_t count = seal(e, edges.get(), sealed.get());
    edges.reset();
    pack_gradients(e);
    list_pixels(e, sealed.get(), count);
    mark_contacts(e, sealed.get());
    return e;
}
