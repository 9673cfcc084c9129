// Eight threads making, drawing, cropping, converting and releasing images,
// some of them shared by all.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "sk_fixtures.h"
#include "sk_image_autocrop.h"
#include "sk_image_qt.h"

namespace {

// Builds four 64 by 64 images before any thread starts and shares them read-only across all eight
// threads. The threads capture the vector by reference, so it must outlive them; the joins at the
// end ensure that.
TEST(ImageThreads, SharedImagesDrawnAndReleasedOnEightThreads) {
    std::vector<ImagePtr> shared;
    for (int i = 0; i < 4; ++i) {
        std::vector<Rgba> pixels(64 * 64, Rgba{0, 0, 0, 0});
        // Image i is transparent except for one opaque pixel at column 20, row 10 + i. For
        // example, image 2 has alpha 255 and red 80 at index 12 * 64 + 20.
        pixels[size_t(10 + i) * 64 + 20] = Rgba{uint8_t(40 * i), 0, 0, 255};
        shared.push_back(makeImage(64, 64, pixels));
    }
    // Atomic because all eight threads may increment it at the same time.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            const sk_imageinfo_t info = rgbaInfo(64, 64);
            for (int round = 0; round < 40; ++round) {
                // Rows are 256 bytes, which is 64 pixels of 4 bytes with no padding.
                SurfacePtr surface(sk_surface_new_raster(&info, 256, nullptr));
                sk_canvas_t* canvas = sk_surface_get_canvas(surface.get());
                sk_canvas_clear(canvas, 0);
                for (const ImagePtr& image : shared)
                    sk_canvas_draw_image(canvas, image.get(), 0, 0, nullptr);
                const Peek p = peek(surface.get());
                // After all four images are drawn, rows 10 to 13 of column 20 are opaque. The
                // round number cycles which of them is checked.
                if (p.at(20, 10 + round % 4).a != 255) ++failures;

                // Rotates by thread and round, so several threads crop and convert the same image
                // at once.
                const sk_image_t* source = shared[size_t((t + round) % 4)].get();
                ImagePtr cropped(sk_image_autocrop(source));
                // With a single opaque pixel, the autocropped image must be 1 pixel wide.
                if (sk_image_get_width(cropped.get()) != 1) ++failures;
                ImagePtr copy(skImageFromQImage(qImageFromSkImage(source)));
                if (imagePixels(copy.get()) != imagePixels(source)) ++failures;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
}

} // namespace
