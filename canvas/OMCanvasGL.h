// The OpenGL canvas window: draws through the OpenGL backend of the drawing
// calls straight into its default framebuffer, and while it is not paused
// asks for the next frame each time a frame has been swapped to the screen.
// Lives on the GUI thread; made by createCanvas (canvas_registry.h), deleted
// later by dispose().
#pragma once

#include "OMCanvas.h"
#include "canvas_shape.h"
#include "om_canvas.h"

#include <QOpenGLWindow>

class SkiaSurface;

class OMCanvasGL : public QOpenGLWindow, public OMCanvas {
    Q_OBJECT
  public:
    OMCanvasGL(om_canvas_draw_cb draw, om_canvas_event_cb event);
    ~OMCanvasGL() override;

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

    // Connects the frame pacing; called once by createCanvas.
    void startPacing();
    // The largest framebuffer the OpenGL implementation draws, in device
    // pixels (found by the probe, canvas_registry.h).
    static QSize largestDeviceSize();

  public slots:
    // The operations' GUI-thread bodies, run without posting.
    void pauseSlot();
    void resumeSlot();
    void freezeSlot();
    void showSlot();
    void hideSlot();
    void setFullscreenSlot(bool value);
    void setDraggableSlot(bool value);
    void setPanelSlot(bool value);
    void setCursorVisibleSlot(bool value);
    void setBlocksMouseSlot(bool value);
    void setAllowsCaptureSlot(bool value);
    void setFocusedSlot(bool value);

  protected:
    void showEvent(QShowEvent* event) override;
    void initializeGL() override {}
    void resizeGL(int width, int height) override;
    void paintGL() override;

  private:
    friend struct CanvasBody;
    friend struct CanvasTestAccess; // the tests read the members
    void onFrameSwapped();

    bool draggable = false;
    bool blocksMouse = false;
    bool visible = false; // written only
    bool paused = true;
    bool panel = false;
    bool fullscreen = false; // written only
    bool focused = false;
    const om_canvas_draw_cb drawCallback;
    const om_canvas_event_cb eventCallback;
    SkiaSurface* surface = nullptr; // owned; made by every resizeGL
    CanvasShape shape;              // without a compositing manager
};
