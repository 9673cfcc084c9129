// Edges, derivatives and the contact table of one image.
//
// The edge detector's derivatives are the transform's: made once and kept
// as 16-bit pairs whenever they fit (always so for 8-bit images with the
// usual kernels), which halves what the rays read.
#include "swt_edges.h"

#include <algorithm>

#include "img_canny.h"
#include "img_derivative.h"
#include "img_seal.h"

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
        int32_t outside = 0;
        for (int x = 0; x < e.cols; ++x) {
            outside |= (gx[x] < -32767) | (gx[x] > 32767) | (gy[x] < -32767) | (gy[x] > 32767);
            row[x] = uint32_t(uint16_t(gx[x])) | uint32_t(uint16_t(gy[x])) << 16;
        }
        if (outside) return;
    }
    e.pairs = std::move(pairs);
    e.gx = swt_block_matrix();
    e.gy = swt_block_matrix();
}

// The edge pixels of the sealed map, as framed indices in raster order.
void list_pixels(swt_edges& e, const img_matrix* outline) {
    int64_t count = 0;
    for (int y = 0; y < e.rows; ++y) {
        const uint8_t* row = outline->data + int64_t(y) * outline->step;
        for (int x = 0; x < e.cols; ++x)
            count += row[x] != 0;
    }
    e.pixels = swt_block<int32_t>(size_t(count));
    int32_t* out = e.pixels.get();
    for (int y = 0; y < e.rows; ++y) {
        const uint8_t* row = outline->data + int64_t(y) * outline->step;
        const int32_t base = int32_t((int64_t(y) + 1) * e.pitch + 1);
        for (int x = 0; x < e.cols; ++x)
            if (row[x]) *out++ = base + x;
    }
    e.count = count;
}

// Each edge pixel marks the positions that probe it; the earliest probe
// wins. Positions on the frame and on the image's outermost rows and
// columns end a ray (kOutside); inside them all five probes lie inside the
// image.
void mark_contacts(swt_edges& e) {
    const int rows = e.rows, cols = e.cols;
    const int64_t pc = e.pitch;
    e.contact = swt_block<uint8_t>(size_t(e.cells()));
    uint8_t* contact = e.contact.get();
    std::fill_n(contact, size_t(e.cells()), swt_edges::kOutside);
    for (int y = 1; y <= rows - 2; ++y)
        std::fill_n(contact + (y + 1) * pc + 2, size_t(std::max(cols - 2, 0)),
                    swt_edges::kNoContact);
    auto probing = [&](int32_t index, auto visit) {
        const int ex = e.x_of(index), ey = e.y_of(index);
        for (int k = 0; k < 5; ++k) {
            const int x = ex - kSwtProbe[k][0], y = ey - kSwtProbe[k][1];
            if (x >= 1 && x <= cols - 2 && y >= 1 && y <= rows - 2)
                visit(contact[(y + 1) * pc + x + 1], x, y, k);
        }
    };
    const int32_t* pixels = e.pixels.get();
    for (int64_t i = 0; i < e.count; ++i)
        probing(pixels[i],
                [](uint8_t& code, int, int, int k) { code = std::min(code, uint8_t(k)); });
    for (int64_t i = 0; i < e.count; ++i)
        probing(pixels[i], [&](uint8_t& code, int x, int y, int) {
            if (code >= 5) return;
            const int cx = x + kSwtProbe[code][0], cy = y + kSwtProbe[code][1];
            if (cx == 0 || cx == cols - 1 || cy == 0 || cy == rows - 1)
                code = swt_edges::kBorderContact;
        });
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
    swt_block_matrix edges, outline;
    swt_block_matrix_make(&edges, e.rows, e.cols, IMG_U8);
    img_edge_detect_gradients(&e.gx.view, &e.gy.view, &edges.view, double(params.edge_low),
                              double(params.edge_high));
    swt_block_matrix_make(&outline, e.rows, e.cols, IMG_U8);
    out = &outline.view;
    img_seal_outline_gaps(&edges.view, &out, 0);
    edges = swt_block_matrix();
    pack_gradients(e);
    list_pixels(e, &outline.view);
    outline = swt_block_matrix();
    mark_contacts(e);
    return e;
}
