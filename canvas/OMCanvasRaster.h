// The raster canvas window: draws into CPU memory and blits it with
// QPainter; a 16 ms timer asks for a frame whatever the canvas's state
// (scripts that force raster may never resume it). Lives on the GUI thread;
// made by createCanvas (canvas_registry.h), deleted later by dispose().
#pragma once

#include "OMCanvas.h"
#include "canvas_shape.h"
#include "om_canvas.h"

#include <QRasterWindow>

class QTimer;
class SkiaSurface;
class SkiaRasterSurface;

class OMCanvasRaster : public QRasterWindow, public OMCanvas {
    Q_OBJECT
  public:
    OMCanvasRaster(om_canvas_draw_cb draw, om_canvas_event_cb event);
    ~OMCanvasRaster() override;

    bool eventFilter(QObject* watched, QEvent* event) override;

    bool pause() override;
    bool resume() override;
    bool hide() override;
    bool show() override;
    bool freeze() override;
    bool setFullscreen(bool value) override;
    bool setDraggable(bool value) override;
    bool setPanel(bool value) override;
    bool setCursorVisible(bool value) override;
    bool setBlocksMouse(bool value) override;
    bool setAllowsCapture(bool value) override;
    bool setFocused(bool value) override;
    bool getRect(double out[4]) override;
    bool setRect(const double rect[4]) override;
    bool moveTo(float x, float y) override;
    bool resizeTo(float width, float height) override;
    void dispose() override;

    // Makes and starts the repaint timer; called once by createCanvas.
    void startPacing();
    // The largest surface a raster canvas allocates, in device pixels.
    static QSize largestDeviceSize();

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    friend struct CanvasBody;
    friend struct CanvasTestAccess; // the tests read the members
    void onRepaintTimer();

    QTimer* repaintTimer = nullptr; // child of the window
    bool draggable = false;
    bool blocksMouse = false;
    bool visible = false; // written only
    bool paused = true;   // written only: the timer repaints in every state
    bool panel = false;
    bool fullscreen = false; // written only
    bool focused = false;
    const om_canvas_draw_cb drawCallback;
    const om_canvas_event_cb eventCallback;
    SkiaRasterSurface* surface = nullptr; // owned; made by every resizeEvent
    CanvasShape shape;                    // without a compositing manager
};
