"""Example loader: a click-through overlay with a numbered grid over the
primary screen, shown for a few seconds.

Run it with:  scripts/run.sh --scripts examples/overlay_grid [--seconds S]

The canvas lets every click through to the windows below it. Its draw
callback runs on the GUI thread for each frame and draws only images: the
drawing calls have no lines or text, so a line is a one-pixel image stretched
into a thin rectangle and each digit a 3 x 5 pixel image scaled up. After S
seconds (default 5) the canvas is freed and the application ends with 0."""
import ctypes
import sys
import threading

COLUMNS, ROWS = 4, 3
LINE = 2                  # pixels
DIGIT_SCALE = 10          # a digit is 30 x 50 pixels on the screen
GREEN = (0, 200, 80, 255)

ormix = ctypes.CDLL(None)


# The records the calls take, as the headers lay them out.
class ImageInfo(ctypes.Structure):  # sk_imageinfo_t, platform/skia/sk_api.h
    _fields_ = [("colorspace", ctypes.c_void_p), ("width", ctypes.c_int32),
                ("height", ctypes.c_int32), ("colortype", ctypes.c_int32),
                ("alphatype", ctypes.c_int32)]


class Rect(ctypes.Structure):  # sk_rect_t, platform/skia/sk_api.h
    _fields_ = [("left", ctypes.c_float), ("top", ctypes.c_float),
                ("right", ctypes.c_float), ("bottom", ctypes.c_float)]


class ScreenInfo(ctypes.Structure):  # om_screen_info, canvas/om_screen.h
    _fields_ = [("rect", ctypes.c_double * 4), ("visible_rect", ctypes.c_double * 4),
                ("depth", ctypes.c_int32), ("dpr", ctypes.c_double), ("dpi", ctypes.c_double),
                ("dpi_x", ctypes.c_double), ("dpi_y", ctypes.c_double),
                ("manufacturer", ctypes.c_char_p), ("model", ctypes.c_char_p),
                ("name", ctypes.c_char_p), ("serial", ctypes.c_char_p),
                ("size", ctypes.c_double * 2), ("refresh_rate", ctypes.c_double),
                ("primary", ctypes.c_uint8), ("handle", ctypes.c_void_p)]


RGBA_8888, PREMUL = 4, 2
DRAW_CB = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                           ctypes.c_int, ctypes.c_int)
EVENT_CB = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_char_p, ctypes.c_char_p)
SCREEN_CB = ctypes.CFUNCTYPE(None, ctypes.c_char_p, ctypes.POINTER(ctypes.POINTER(ScreenInfo)))
ormix.sk_image_new_raster_copy.restype = ctypes.c_void_p
ormix.sk_image_new_raster_copy.argtypes = [ctypes.POINTER(ImageInfo), ctypes.c_char_p,
                                           ctypes.c_size_t]
ormix.sk_image_unref.argtypes = [ctypes.c_void_p]
ormix.sk_canvas_draw_image_rect.argtypes = [ctypes.c_void_p, ctypes.c_void_p,
                                            ctypes.POINTER(Rect), ctypes.POINTER(Rect),
                                            ctypes.c_void_p]
ormix.om_canvas_new.restype = ctypes.c_void_p
ormix.om_canvas_new.argtypes = [ctypes.c_int] * 4 + [ctypes.c_bool, DRAW_CB, EVENT_CB]
ormix.om_screen_set_cb.argtypes = [SCREEN_CB]
for name in ("om_canvas_free", "om_canvas_freeze", "om_canvas_set_blocks_mouse"):
    getattr(ormix, name).restype = ctypes.c_bool
ormix.om_canvas_set_blocks_mouse.argtypes = [ctypes.c_void_p, ctypes.c_bool]
ormix.om_canvas_freeze.argtypes = [ctypes.c_void_p]
ormix.om_canvas_free.argtypes = [ctypes.c_void_p]
ormix.om_canvas_rect_get.restype = ctypes.c_bool
ormix.om_canvas_rect_get.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_double)]

# 3 x 5 digits, one string of five rows each.
DIGITS = ["111101101101111", "010110010010111", "111001111100111", "111001111001111",
          "101101111001001", "111100111001111", "111100111101111", "111001001001001",
          "111101111101111", "111101111001111"]


def image(width, height, on):
    """An RGBA image whose pixel (x, y) is green where on(x, y), else clear."""
    pixels = bytearray()
    for y in range(height):
        for x in range(width):
            pixels += bytes(GREEN) if on(x, y) else bytes(4)
    info = ImageInfo(None, width, height, RGBA_8888, PREMUL)
    return ormix.sk_image_new_raster_copy(ctypes.byref(info), bytes(pixels), width * 4)


def primary_screen():
    """x, y, width and height of the primary screen."""
    found = []

    def on_screens(event, screens):
        # A null-terminated list of records, valid only during the call.
        i = 0
        while screens[i]:
            screen = screens[i].contents
            if screen.primary or not found:
                found[:] = [[int(v) for v in screen.rect]]
            i += 1

    callback = SCREEN_CB(on_screens)
    ormix.om_screen_set_cb(callback)  # answers with the layout before it returns
    ormix.om_screen_set_cb(SCREEN_CB())
    return found[0]


def seconds_argument(argv):
    return float(argv[argv.index("--seconds") + 1]) if "--seconds" in argv[:-1] else 5.0


def main():
    x, y, width, height = primary_screen()
    pixel = image(1, 1, lambda px, py: True)
    digits = [image(3, 5, lambda px, py, d=d: d[py * 3 + px] == "1") for d in DIGITS]
    drawn = threading.Event()

    def fill(canvas, img, left, top, right, bottom, src_w, src_h):
        ormix.sk_canvas_draw_image_rect(canvas, img, Rect(0, 0, src_w, src_h),
                                        Rect(left, top, right, bottom), None)

    def draw(handle, canvas, cx, cy, cw, ch):
        # GUI thread: the canvas draws in desktop coordinates.
        for col in range(COLUMNS + 1):
            left = x + col * (width - LINE) / COLUMNS
            fill(canvas, pixel, left, y, left + LINE, y + height, 1, 1)
        for row in range(ROWS + 1):
            top = y + row * (height - LINE) / ROWS
            fill(canvas, pixel, x, top, x + width, top + LINE, 1, 1)
        for row in range(ROWS):
            for col in range(COLUMNS):
                text = str(row * COLUMNS + col + 1)
                w, h = 4 * DIGIT_SCALE * len(text) - DIGIT_SCALE, 5 * DIGIT_SCALE
                left = x + (col + 0.5) * width / COLUMNS - w / 2
                top = y + (row + 0.5) * height / ROWS - h / 2
                for i, digit in enumerate(text):
                    at = left + i * 4 * DIGIT_SCALE
                    fill(canvas, digits[int(digit)], at, top, at + 3 * DIGIT_SCALE, top + h, 3, 5)
        drawn.set()

    # The canvas keeps only the callback's address: the object stays
    # referenced until the free is carried out (below). EVENT_CB() is the
    # null callback: no events.
    draw_callback = DRAW_CB(draw)
    handle = ormix.om_canvas_new(x, y, width, height, False, draw_callback, EVENT_CB())
    if not handle:
        raise RuntimeError("no canvas")
    ormix.om_canvas_set_blocks_mouse(handle, False)  # clicks go through
    ormix.om_canvas_freeze(handle)                   # one frame, shown
    if not drawn.wait(10):
        raise RuntimeError("the canvas drew no frame")
    rect = (ctypes.c_double * 4)()
    ormix.om_canvas_rect_get(handle, rect)
    print("overlay_grid: %d x %d cells numbered 1 to %d on a canvas at %d,%d %dx%d; "
          "clicks go through" % (COLUMNS, ROWS, COLUMNS * ROWS, *rect), flush=True)
    threading.Event().wait(seconds_argument(sys.argv))
    ormix.om_canvas_free(handle)
    # The free is carried out later, on the GUI thread, and the canvas may
    # draw a frame until then: a blocking call queued behind it returns only
    # once it is done (false: no canvas any more). Only then may the images
    # and the callback the frames use go.
    ormix.om_canvas_rect_get(handle, (ctypes.c_double * 4)())
    for img in [pixel] + digits:
        ormix.sk_image_unref(img)
    print("overlay_grid: done", flush=True)
    ormix.om_app_exit(0)


def run():
    try:
        main()
    except Exception as error:  # an example ends visibly, whatever went wrong
        print("overlay_grid: failed: %s" % error, flush=True)
        ormix.om_app_exit(1)


# The loader returns at once and the work, which takes seconds, runs on a
# thread of its own: the application has started (APP_READY, the full tray
# menu) only once the loader has returned.
threading.Thread(target=run, daemon=True).start()
