// The OpenGL implementation's drawing limits, and the logical bound they give.
#include "canvas_limits.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <algorithm>
#include <cmath>

QSize canvasProbeOpenGL() {
    QOpenGLContext context;
    if (!context.create()) return QSize();
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface)) return QSize();
    QOpenGLFunctions* gl = context.functions();
    GLint viewport[2] = {0, 0}, renderbuffer = 0, texture = 0;
    gl->glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    gl->glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
    gl->glGetIntegerv(GL_MAX_TEXTURE_SIZE, &texture);
    context.doneCurrent();
    const int square = std::min({renderbuffer, texture, GLint(kCanvasXLargest)});
    const QSize largest(std::min(viewport[0], square), std::min(viewport[1], square));
    return largest.width() > 0 && largest.height() > 0 ? largest : QSize();
}

QSize canvasLargestLogical(QSize device, double ratio) {
    if (!(ratio > 0) || !std::isfinite(ratio)) ratio = 1.0;
    const auto logical = [ratio](int pixels) {
        return std::max(1, int(std::floor(double(pixels) / ratio)));
    };
    return QSize(logical(device.width()), logical(device.height()));
}
