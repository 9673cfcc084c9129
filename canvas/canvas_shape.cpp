// Window shapes of canvases without a compositing manager, and the region of
// a frame's visible pixels they are made from.
#include "canvas_shape.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// X11 only: Qt's xcb platform follows each screen's compositing manager.
bool onX11() {
    static const bool x11 = QGuiApplication::platformName() == QLatin1String("xcb");
    return x11;
}

bool logged = false; // GUI thread only

// A shape can hold no pixel at all, but an empty mask means no shape (the
// whole window shown): a region off the window, which the X server clips to
// the window, gives the empty shape (off by more than any scale factor).
const QRegion offWindow(-16, -16, 1, 1);

// A run of visible pixels of a row, [begin, end).
struct Run {
    int begin;
    int end;
    bool operator==(const Run& o) const { return begin == o.begin && end == o.end; }
    bool operator!=(const Run& o) const { return !(*this == o); }
};
using Runs = std::vector<Run>;

// The alpha bytes of the pixels in 64 bits: two RGBA 8888 pixels, or eight
// alpha-only ones.
uint64_t alphaBits(int pixelBytes) {
    unsigned char mask[8] = {0, 0, 0, 0xFF, 0, 0, 0, 0xFF};
    if (pixelBytes == 1) std::memset(mask, 0xFF, sizeof mask);
    uint64_t bits;
    std::memcpy(&bits, mask, sizeof bits);
    return bits;
}

// Device columns [begin, end) as the logical columns they touch.
Run logicalRun(int begin, int end, double ratio) {
    if (ratio == 1.0) return {begin, end};
    return {int(std::floor(begin / ratio)), int(std::ceil(end / ratio))};
}

// Appends the runs of a row's pixels with alpha above 0, in logical columns.
// Transparent stretches, what overlays mostly are, are skipped 16 bytes at a
// time.
template <int PixelBytes>
void appendRuns(const unsigned char* row, int width, double ratio, Runs& out) {
    static const uint64_t alpha = alphaBits(PixelBytes);
    constexpr int step = 16 / PixelBytes, last = PixelBytes - 1;
    int x = 0;
    while (x < width) {
        for (; x + step <= width; x += step) {
            uint64_t a, b;
            std::memcpy(&a, row + PixelBytes * size_t(x), 8);
            std::memcpy(&b, row + PixelBytes * size_t(x) + 8, 8);
            if ((a | b) & alpha) break;
        }
        while (x < width && row[PixelBytes * size_t(x) + last] == 0)
            ++x;
        if (x >= width) return;
        const int begin = x;
        while (x < width && row[PixelBytes * size_t(x) + last] != 0)
            ++x;
        out.push_back(logicalRun(begin, x, ratio));
    }
}

// Sorted, with runs that overlap or touch joined: several device rows, or
// scaled runs, make one logical row.
void normalize(Runs& runs) {
    if (runs.size() < 2) return;
    std::sort(runs.begin(), runs.end(),
              [](const Run& a, const Run& b) { return a.begin < b.begin; });
    size_t kept = 0;
    for (size_t i = 1; i < runs.size(); ++i) {
        if (runs[i].begin <= runs[kept].end)
            runs[kept].end = std::max(runs[kept].end, runs[i].end);
        else
            runs[++kept] = runs[i];
    }
    runs.resize(kept + 1);
}

void closeBand(const Runs& band, int top, int bottom, std::vector<QRect>& rects) {
    for (const Run& r : band)
        rects.emplace_back(r.begin, top, r.end - r.begin, bottom - top);
}

} // namespace

bool CanvasShape::composited(QWindow* window) {
    if (!onX11()) return true;
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    QScreen* screen = window->screen();
    if (!native || !screen) return true;
    const bool managed = native->nativeResourceForScreen("compositingenabled", screen) != nullptr;
    if (!managed && !logged) {
        logged = true;
        qInfo("No compositing manager: overlays show their drawn pixels opaque");
    }
    return managed;
}

bool CanvasShape::takesInput(QWindow* window) {
    return !window->flags().testFlag(Qt::WindowTransparentForInput);
}

bool CanvasShape::followInput(QWindow* window) {
    if (takesInput(window)) {
        unshape(window);
        return false;
    }
    return !shaped && !composited(window);
}

void CanvasShape::shape(QWindow* window, const QRegion& shown) {
    if (shaped && shown == current) return;
    shaped = true;
    current = shown;
    window->setMask(shown.isEmpty() ? offWindow : shown);
}

void CanvasShape::unshape(QWindow* window) {
    if (!shaped) return;
    shaped = false;
    current = QRegion();
    window->setMask(QRegion());
}

QRegion canvasAlphaRegion(const unsigned char* pixels, int pixelBytes, int width, int height,
                          size_t rowBytes, bool bottomUp, double ratio) {
    if (!pixels || (pixelBytes != 1 && pixelBytes != 4) || width <= 0 || height <= 0)
        return QRegion();
    if (!(ratio > 0) || !std::isfinite(ratio)) ratio = 1.0;
    const bool scaled = ratio != 1.0;
    const int logicalHeight = scaled ? int(std::ceil(height / ratio)) : height;
    std::vector<QRect> rects;
    Runs band, row;
    int bandTop = 0;
    for (int y = 0; y < logicalHeight; ++y) {
        row.clear();
        // The device rows that touch logical row y.
        const int first = scaled ? std::max(0, int(std::floor(y * ratio))) : y;
        const int last = scaled ? std::min(height, int(std::ceil((y + 1) * ratio))) : y + 1;
        for (int d = first; d < last; ++d) {
            const size_t index = bottomUp ? size_t(height - 1 - d) : size_t(d);
            const unsigned char* line = pixels + index * rowBytes;
            if (pixelBytes == 4)
                appendRuns<4>(line, width, ratio, row);
            else
                appendRuns<1>(line, width, ratio, row);
        }
        if (scaled) normalize(row);
        if (row != band) {
            closeBand(band, bandTop, y, rects);
            band.swap(row);
            bandTop = y;
        }
    }
    closeBand(band, bandTop, logicalHeight, rects);
    QRegion region;
    if (!rects.empty()) region.setRects(rects.data(), int(rects.size()));
    return region;
}
