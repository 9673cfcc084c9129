// A window painted in four known colours, for the screen-grab tests. It is
// shown without a window manager, so it sits exactly where it is put.
#pragma once

#include "desktop_test_support.h"

#include <QPainter>
#include <QRasterWindow>

#include <atomic>

// The colour at window pixel (x, y), in logical pixels: four quadrants
// split at x = 60 and y = 45.
inline QRgb paintedColour(int x, int y) {
    if (x < 60) return y < 45 ? qRgb(255, 0, 0) : qRgb(0, 0, 255);
    return y < 45 ? qRgb(0, 255, 0) : qRgb(40, 80, 120);
}

class PaintedWindow : public QRasterWindow {
  public:
    std::atomic<bool> painted{false};

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(QRect(0, 0, 60, 45), QColor(paintedColour(0, 0)));
        painter.fillRect(QRect(0, 45, 60, height() - 45), QColor(paintedColour(0, 45)));
        painter.fillRect(QRect(60, 0, width() - 60, 45), QColor(paintedColour(60, 0)));
        painter.fillRect(QRect(60, 45, width() - 60, height() - 45), QColor(paintedColour(60, 45)));
        painted = true;
    }
};

// Shows a painted window at `geometry` (logical pixels) on the primary
// screen and waits until it has painted; the caller deletes it on the GUI
// thread.
inline PaintedWindow* showPaintedWindow(const QRect& geometry) {
    PaintedWindow* window = nullptr;
    onGui([&] {
        window = new PaintedWindow;
        window->setFlags(Qt::FramelessWindowHint);
        window->setGeometry(geometry);
        window->show();
    });
    eventually([&] { return window->painted.load(); });
    return window;
}
