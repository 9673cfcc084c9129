#include "canvas_frame.h"

void canvasDrawFrame(OMCanvas* handle, sk_canvas_t* canvas, bool panel, om_canvas_draw_cb draw,
                     const QRect& g, double ratio) {
    sk_canvas_clear(canvas, panel ? 0xFFFFFFFFu : 0x00000000u);
    sk_canvas_reset_matrix(canvas);
    sk_canvas_scale(canvas, float(ratio), float(ratio));
    sk_canvas_translate(canvas, -float(g.x()), -float(g.y()));
    if (draw) draw(handle, canvas, g.x(), g.y(), g.width(), g.height());
}
