// The OpenGL implementation's drawing limits, and the logical bounds of a
// canvas's size and position.
#include "canvas_limits.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <algorithm>
#include <cmath>

// Builds a throwaway context and offscreen surface only to read the three limits; both are
// destroyed on return, so no context stays current afterwards.
QSize canvasProbeOpenGL() {
    QOpenGLContext context;
    if (!context.create()) return QSize();
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface)) return QSize();
    QOpenGLFunctions* gl = context.functions();
    // The viewport starts at 0 so that a query which writes nothing leaves an empty size, which
    // the last line turns into QSize().
    GLint viewport[2] = {0, 0}, renderbuffer = 0, texture = 0;
    gl->glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    gl->glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
    gl->glGetIntegerv(GL_MAX_TEXTURE_SIZE, &texture);
    context.doneCurrent();
    // A limit the implementation does not know (an older one without
    // renderbuffers) stays 0 and limits nothing; the viewport always does.
    GLint side = kCanvasXLargest;
    // For example, renderbuffer 16384 and texture 0 give a side of min(32767, 16384) = 16384, and
    // a viewport of 16384 x 16384 then gives 16384 x 16384.
    for (GLint limit : {renderbuffer, texture})
        if (limit > 0) side = std::min(side, limit);
    const QSize largest(std::min(viewport[0], side), std::min(viewport[1], side));
    return largest.width() > 0 && largest.height() > 0 ? largest : QSize();
}

// With origin 0 and ratio 2: lowest = ceil(-32767 / 2) = -16383 and highest = floor(32767 / 2) =
// 16383. Then 16383 x 2 = 32766 stays within the server's 32767.
QRect canvasPositionRange(QPoint origin, double ratio) {
    if (!(ratio > 0) || !std::isfinite(ratio)) ratio = 1.0;
    // The clamp comes before the int conversion, because a tiny ratio such as 1e-6 would give
    // billions.
    const auto held = [](double v) { return int(std::clamp(v, -0x1p30, 0x1p30)); };
    const auto lowest = [&](double o) {
        return held(o + std::ceil((-kCanvasXLargest - o) / ratio));
    };
    const auto highest = [&](double o) {
        return held(o + std::floor((kCanvasXLargest - o) / ratio));
    };
    return QRect(QPoint(lowest(origin.x()), lowest(origin.y())),
                 QPoint(highest(origin.x()), highest(origin.y())));
}

// Device 16384 at ratio 1.5 gives floor(10922.67) = 10922 logical pixels, and 10922 x 1.5 = 16383
// fits. A zero device size still gives 1.
QSize canvasLargestLogical(QSize device, double ratio) {
    if (!(ratio > 0) || !std::isfinite(ratio)) ratio = 1.0;
    const auto logical = [ratio](int pixels) {
        return std::max(1, int(std::floor(double(pixels) / ratio)));
    };
    return QSize(logical(device.width()), logical(device.height()));
}
