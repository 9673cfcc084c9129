"""Example loader: a grab of the primary screen, the text detector run on
it, and a click-through overlay with a box around every word it found,
shown for a few seconds.

Run it with:  scripts/run.sh --scripts examples/text_boxes [--seconds S]

The detector takes an 8-bit grey image whose rows are padded to a multiple
of 4 bytes; the example uses the grab's green channel as its grey. It asks
for one rectangle per word with a word gap ratio of 0.6: at the default 1.0
the words of ordinary screen text mostly stay together as one rectangle per
line (textdetect/swt.h tells why). It prints each word's rectangle, draws
the boxes, and after S seconds (default 5) ends the application with 0."""
import ctypes
import sys
import threading

WORD_GAP_RATIO = 0.6
LINE = 2  # pixels
RED = (230, 30, 30, 255)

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


# swt_config, textdetect/swt.h: each field with its type and the default the
# header gives for it.
SWT_CONFIG = [
    ("reserved_a", ctypes.c_int32, 1), ("reserved_b", ctypes.c_int32, 1),
    ("reserved_c", ctypes.c_int32, 0), ("polarity", ctypes.c_int32, 0),
    ("merge_overlap_large", ctypes.c_double, 0.1), ("merge_overlap_small", ctypes.c_double, 0.8),
    ("kernel_size", ctypes.c_int32, 3), ("edge_low", ctypes.c_int32, 124),
    ("edge_high", ctypes.c_int32, 204), ("glyph_max_height", ctypes.c_int32, 300),
    ("glyph_min_height", ctypes.c_int32, 8), ("glyph_min_pixels", ctypes.c_int32, 38),
    ("glyph_max_enclosed", ctypes.c_int32, 3), ("pad_60", ctypes.c_int32, 0),
    ("glyph_max_aspect", ctypes.c_double, 8.0), ("glyph_max_width_cv", ctypes.c_double, 0.83),
    ("pair_max_thickness_ratio", ctypes.c_double, 1.5),
    ("pair_max_height_ratio", ctypes.c_double, 1.7),
    ("pair_max_intensity_diff", ctypes.c_int32, 31), ("pad_100", ctypes.c_int32, 0),
    ("pair_max_distance_ratio", ctypes.c_double, 2.9),
    ("pair_overlap_ratio", ctypes.c_double, 1.3), ("line_min_elongation", ctypes.c_double, 1.9),
    ("line_min_glyphs", ctypes.c_int32, 3), ("split_words", ctypes.c_int32, 1),
    ("word_gap_ratio", ctypes.c_double, 1.0),
]


class SwtConfig(ctypes.Structure):
    _fields_ = [(name, kind) for name, kind, _ in SWT_CONFIG]

    @classmethod
    def defaults(cls):
        return cls(*(default for _, _, default in SWT_CONFIG))


class WordRect(ctypes.Structure):  # img_rect, imaging/img_matrix.h
    _fields_ = [("x", ctypes.c_int32), ("y", ctypes.c_int32), ("width", ctypes.c_int32),
                ("height", ctypes.c_int32)]


RGBA_8888, PREMUL = 4, 2
DRAW_CB = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                           ctypes.c_int, ctypes.c_int)
EVENT_CB = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_char_p, ctypes.c_char_p)
SCREEN_CB = ctypes.CFUNCTYPE(None, ctypes.c_char_p, ctypes.POINTER(ctypes.POINTER(ScreenInfo)))
ormix.screen_capture.restype = ctypes.c_void_p
ormix.screen_capture.argtypes = [ctypes.c_uint64, ctypes.POINTER(ctypes.c_float), ctypes.c_bool]
ormix.sk_image_read_pixels.restype = ctypes.c_bool
ormix.sk_image_read_pixels.argtypes = [ctypes.c_void_p, ctypes.POINTER(ImageInfo), ctypes.c_void_p,
                                       ctypes.c_size_t, ctypes.c_int, ctypes.c_int, ctypes.c_int32]
ormix.sk_image_new_raster_copy.restype = ctypes.c_void_p
ormix.sk_image_new_raster_copy.argtypes = [ctypes.POINTER(ImageInfo), ctypes.c_char_p,
                                           ctypes.c_size_t]
ormix.sk_image_unref.argtypes = [ctypes.c_void_p]
ormix.sk_canvas_draw_image_rect.argtypes = [ctypes.c_void_p, ctypes.c_void_p,
                                            ctypes.POINTER(Rect), ctypes.POINTER(Rect),
                                            ctypes.c_void_p]
ormix.swt_detect.restype = ctypes.c_void_p
ormix.swt_detect.argtypes = [ctypes.c_char_p, ctypes.c_int32, ctypes.c_int32,
                             ctypes.POINTER(SwtConfig)]
ormix.swt_len.argtypes = [ctypes.c_void_p]
ormix.swt_get.restype = ctypes.POINTER(WordRect)
ormix.swt_get.argtypes = [ctypes.c_void_p, ctypes.c_int32]
ormix.swt_free.argtypes = [ctypes.c_void_p]
ormix.om_canvas_new.restype = ctypes.c_void_p
ormix.om_canvas_new.argtypes = [ctypes.c_int] * 4 + [ctypes.c_bool, DRAW_CB, EVENT_CB]
ormix.om_canvas_freeze.argtypes = [ctypes.c_void_p]
ormix.om_canvas_free.argtypes = [ctypes.c_void_p]
ormix.om_canvas_rect_get.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_double)]
ormix.om_screen_set_cb.argtypes = [SCREEN_CB]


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


def grab_grey(width, height):
    """The primary screen's green channel, rows padded to 4 bytes."""
    corners = (ctypes.c_float * 4)(0, 0, width, height)
    grab = ormix.screen_capture(0, corners, False)
    if not grab:
        raise RuntimeError("no screen grab")
    rgba = ctypes.create_string_buffer(width * height * 4)
    info = ImageInfo(None, width, height, RGBA_8888, PREMUL)
    ok = ormix.sk_image_read_pixels(grab, ctypes.byref(info), rgba, width * 4, 0, 0, 0)
    ormix.sk_image_unref(grab)
    if not ok:
        raise RuntimeError("cannot read the grab")
    green = rgba.raw[1::4]
    stride = (width + 3) & ~3
    if stride == width:
        return green
    pad = bytes(stride - width)
    return b"".join(green[y * width:(y + 1) * width] + pad for y in range(height))


def find_words(grey, width, height):
    config = SwtConfig.defaults()
    config.word_gap_ratio = WORD_GAP_RATIO
    result = ormix.swt_detect(grey, width, height, ctypes.byref(config))
    words = []
    for i in range(ormix.swt_len(result)):
        r = ormix.swt_get(result, i).contents
        words.append((r.x, r.y, r.width, r.height))
    ormix.swt_free(result)
    return words


def seconds_argument(argv):
    return float(argv[argv.index("--seconds") + 1]) if "--seconds" in argv[:-1] else 5.0


def main():
    x, y, width, height = primary_screen()
    words = find_words(grab_grey(width, height), width, height)
    print("text_boxes: %d words on the %dx%d screen" % (len(words), width, height), flush=True)
    for wx, wy, ww, wh in sorted(words, key=lambda r: (r[1], r[0])):
        print("text_boxes: word at %d,%d %dx%d" % (wx, wy, ww, wh), flush=True)

    info = ImageInfo(None, 1, 1, RGBA_8888, PREMUL)
    pixel = ormix.sk_image_new_raster_copy(ctypes.byref(info), bytes(RED), 4)
    drawn = threading.Event()

    def fill(canvas, left, top, right, bottom):
        ormix.sk_canvas_draw_image_rect(canvas, pixel, Rect(0, 0, 1, 1),
                                        Rect(left, top, right, bottom), None)

    def draw(handle, canvas, cx, cy, cw, ch):
        # GUI thread; the grab's pixels are screen pixels from the screen's corner.
        for wx, wy, ww, wh in words:
            left, top = x + wx - LINE, y + wy - LINE
            right, bottom = x + wx + ww + LINE, y + wy + wh + LINE
            fill(canvas, left, top, right, top + LINE)
            fill(canvas, left, bottom - LINE, right, bottom)
            fill(canvas, left, top, left + LINE, bottom)
            fill(canvas, right - LINE, top, right, bottom)
        drawn.set()

    # The canvas keeps only the callback's address: the object stays
    # referenced until the free is carried out (below). EVENT_CB() is the
    # null callback: no events.
    draw_callback = DRAW_CB(draw)
    handle = ormix.om_canvas_new(x, y, width, height, False, draw_callback, EVENT_CB())
    if not handle:
        raise RuntimeError("no canvas")
    ormix.om_canvas_freeze(handle)  # one frame, shown; clicks go through
    if not drawn.wait(10):
        raise RuntimeError("the canvas drew no frame")
    print("text_boxes: boxes shown", flush=True)
    threading.Event().wait(seconds_argument(sys.argv))
    ormix.om_canvas_free(handle)
    # The free is carried out later, on the GUI thread, and the canvas may
    # draw a frame until then: a blocking call queued behind it returns only
    # once it is done (false: no canvas any more). Only then may the images
    # and the callback the frames use go.
    ormix.om_canvas_rect_get(handle, (ctypes.c_double * 4)())
    ormix.sk_image_unref(pixel)
    print("text_boxes: done", flush=True)
    ormix.om_app_exit(0)


def run():
    try:
        main()
    except Exception as error:  # an example ends visibly, whatever went wrong
        print("text_boxes: failed: %s" % error, flush=True)
        ormix.om_app_exit(1)


# The loader returns at once and the work, which takes seconds, runs on a
# thread of its own: the application has started (APP_READY, the full tray
# menu) only once the loader has returned.
threading.Thread(target=run, daemon=True).start()
