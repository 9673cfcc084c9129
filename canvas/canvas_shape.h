// Overlays on an X server without a compositing manager.
//
// A canvas's window has an alpha channel, but only a compositing manager
// blends it with what lies below; without one every transparent pixel shows
// black. So each canvas follows whether a compositing manager owns its
// screen's _NET_WM_CM_S<n> selection (Qt follows the selection's owner
// through XFixes; asking costs no round trip), and without one gives its
// window the shape of its frame after each frame: the pixels with alpha
// above 0 are shown, opaque, and the desktop shows everywhere else. The
// shape is sent to the X server only when it changes. With a compositing
// manager the window has no shape and keeps true translucency.
//
// A canvas that takes input (it blocks the mouse, or is draggable) keeps no
// shape: X clips a window's input to its shape, and such a canvas must take
// the mouse over its whole window. Without a compositing manager its
// transparent pixels show black.
//
// The X server exposes only the shaped part of a window: a canvas that is
// resized or shown while shaped asks for its next frame itself.
//
// The first time a canvas finds no compositing manager the process logs
// "No compositing manager: overlays show their drawn pixels opaque".
// GUI thread only.
#pragma once

#include <QRegion>

#include <new>
#include <vector>

class QWindow;

class CanvasShape {
  public:
    // Whether a compositing manager owns the selection of `window`'s screen.
    // Platforms other than X11 blend on their own: true there.
    static bool composited(QWindow* window);

    // After a frame of `window`: with a compositing manager, or while the
    // window takes input, any shape goes; otherwise the window takes the
    // shape `shown()` gives, the region of its frame's visible pixels in
    // logical pixels, asked for only when the frame does not repeat the
    // one before (`repeats`, see sk_canvas_repeats_frame): a still overlay
    // costs no look at its pixels. The region takes memory in proportion to
    // the frame: when `shown()` cannot have it (std::bad_alloc), the window
    // keeps the shape it has, and the next frame looks again.
    template <class Shown> void afterFrame(QWindow* window, bool repeats, Shown shown) {
        if (composited(window) || takesInput(window)) {
            unshape(window);
        } else if (!(shaped && repeats && !stale)) {
            QRegion region;
            try {
                region = shown();
            } catch (const std::bad_alloc&) {
                stale = true;
                return;
            }
            stale = false;
            shape(window, region);
        }
    }

    // The window has started or stopped taking input: a shape goes at once;
    // true when the window needs a frame to take its shape.
    bool followInput(QWindow* window);

    bool isShaped() const { return shaped; }

    // A buffer the window may reuse to read its frame's pixels back.
    std::vector<unsigned char>& scratch() { return pixels; }

  private:
    static bool takesInput(QWindow* window);
    void shape(QWindow* window, const QRegion& shown);
    void unshape(QWindow* window);

    bool shaped = false;
    bool stale = false; // the last frame's shape could not be found
    QRegion current;    // the shape set last, while shaped
    std::vector<unsigned char> pixels;
};

// The region of the pixels whose alpha is above 0, in the logical pixels of
// a window whose device pixel ratio is `ratio` (a logical pixel is in it when
// any of its device pixels is). `pixels` holds `width` x `height` pixels of
// `pixelBytes` bytes, 4 (RGBA 8888) or 1 (alpha only), rows `rowBytes`
// apart, the top row first, or the bottom row first when `bottomUp` (as
// OpenGL reads them). Empty for no pixels.
QRegion canvasAlphaRegion(const unsigned char* pixels, int pixelBytes, int width, int height,
                          size_t rowBytes, bool bottomUp, double ratio);
