// The 1920 x 1080 scene the drawing benchmarks share: a 512 x 512 image,
// fifty 32 x 32 images in a grid and a 200 x 150 image stretched 3 x, drawn
// either through our drawing calls or by QPainter with the same geometry.
#pragma once

#include <QImage>
#include <QPainter>

#include <cstdint>
#include <vector>

#include "sk_api.h"
#include "sk_image_qt.h"

namespace bench_scene {

constexpr int kW = 1920, kH = 1080;

inline QImage patternImage(int w, int h, int seed) {
    QImage image(w, h, QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < h; ++y) {
        uint8_t* row = image.scanLine(y);
        for (int x = 0; x < w; ++x) {
            const uint8_t a = uint8_t((x * 3 + y * 5 + seed) | 0x80);
            row[4 * x] = uint8_t((x + seed) % (a + 1));
            row[4 * x + 1] = uint8_t(y % (a + 1));
            row[4 * x + 2] = uint8_t((x ^ y) % (a + 1));
            row[4 * x + 3] = a;
        }
    }
    return image;
}

struct SceneImages {
    QImage big = patternImage(512, 512, 1);
    std::vector<QImage> small;
    QImage stretched = patternImage(200, 150, 7);
    sk_image_t* skBig;
    std::vector<sk_image_t*> skSmall;
    sk_image_t* skStretched;
    SceneImages() {
        for (int i = 0; i < 50; ++i)
            small.push_back(patternImage(32, 32, i));
        skBig = skImageFromQImage(big);
        for (const QImage& s : small)
            skSmall.push_back(skImageFromQImage(s));
        skStretched = skImageFromQImage(stretched);
    }
    ~SceneImages() {
        sk_image_unref(skBig);
        for (sk_image_t* s : skSmall)
            sk_image_unref(s);
        sk_image_unref(skStretched);
    }
    SceneImages(const SceneImages&) = delete;
    SceneImages& operator=(const SceneImages&) = delete;
};

// Made at the first use, after the benchmark's QGuiApplication exists.
inline const SceneImages& scene() {
    static const SceneImages images;
    return images;
}

inline QPointF smallAt(int i) {
    return QPointF(40 + (i % 10) * 180, 600 + (i / 10) * 80);
}

// The scene's images through our drawing calls (no clear, no flush).
inline void drawScene(sk_canvas_t* canvas) {
    const SceneImages& s = scene();
    const sk_rect_t src{0, 0, 200, 150}, dst{1200, 100, 1800, 550};
    sk_canvas_draw_image(canvas, s.skBig, 100, 50, nullptr);
    for (int i = 0; i < 50; ++i) {
        const QPointF p = smallAt(i);
        sk_canvas_draw_image(canvas, s.skSmall[size_t(i)], float(p.x()), float(p.y()), nullptr);
    }
    sk_canvas_draw_image_rect(canvas, s.skStretched, &src, &dst, nullptr);
}

// The same images drawn by QPainter, source-over.
inline void paintScene(QPainter& painter) {
    const SceneImages& s = scene();
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(QPointF(100, 50), s.big);
    for (int i = 0; i < 50; ++i)
        painter.drawImage(smallAt(i), s.small[size_t(i)]);
    painter.drawImage(QRectF(1200, 100, 600, 450), s.stretched, QRectF(0, 0, 200, 150));
}

} // namespace bench_scene
