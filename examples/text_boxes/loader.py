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
import struct
import sys
import threading

WORD_GAP_RATIO = 0.6
LINE = 2  # pixels
RED = (230, 30, 30, 255)

ormix = ctypes.CDLL(None)


class ImageInfo(ctypes.Structure):
    _fields_ = [("colorspace", ctypes.c_void_p), ("width", ctypes.c_int32),
                ("height", ctypes.c_int32), ("colortype", ctypes.c_int32),
                ("alphatype", ctypes.c_int32)]


class Rect(ctypes.Structure):
    _fields_ = [("left", ctypes.c_float), ("top", ctypes.c_float),
                ("right", ctypes.c_float), ("bottom", ctypes.c_float)]


class WordRect(ctypes.Structure):  # img_rect
    _fields_ = [("x", ctypes.c_int32), ("y", ctypes.c_int32), ("width", ctypes.c_int32),
                ("height", ctypes.c_int32)]


RGBA_8888, PREMUL = 4, 2
DRAW_CB = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                           ctypes.c_int, ctypes.c_int)
EVENT_CB = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_char_p, ctypes.c_char_p)
SCREEN_CB = ctypes.CFUNCTYPE(None, ctypes.c_char_p, ctypes.c_void_p)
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
ormix.swt_detect.argtypes = [ctypes.c_char_p, ctypes.c_int32, ctypes.c_int32, ctypes.c_char_p]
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

# Offset of om_screen_info.primary: 8 rect doubles, depth (padded to 8), four
# doubles, four string pointers, two doubles, refresh_rate.
PRIMARY_OFFSET = 8 * 8 + 8 + 4 * 8 + 4 * 8 + 2 * 8 + 8


def primary_screen():
    """x, y, width and height of the primary screen."""
    found = []

    def on_screens(event, screens):
        records = ctypes.cast(screens, ctypes.POINTER(ctypes.c_void_p))
        i = 0
        while records[i]:
            rect = ctypes.cast(records[i], ctypes.POINTER(ctypes.c_double))
            primary = ctypes.cast(records[i] + PRIMARY_OFFSET, ctypes.POINTER(ctypes.c_uint8))
            if primary[0] or not found:
                found[:] = [[int(rect[k]) for k in range(4)]]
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


def detector_config(word_gap_ratio):
    """The detector's parameter block: the defaults, with words split at
    word_gap_ratio."""
    return struct.pack("<4i2d7i4x4di4x3d2id",
                       1, 1, 0, 0,            # reserved, polarity
                       0.1, 0.8,              # line merging
                       3, 124, 204,           # kernel, edge thresholds
                       300, 8, 38, 3,         # glyph height, pixels, enclosed
                       8.0, 0.83, 1.5, 1.7,   # glyph aspect, width spread, pair ratios
                       31,                    # pair intensity difference
                       2.9, 1.3, 1.9,         # pair distance, overlap, line elongation
                       3, 1, word_gap_ratio)  # line glyphs, split_words, word gap ratio


def find_words(grey, width, height):
    result = ormix.swt_detect(grey, width, height, detector_config(WORD_GAP_RATIO))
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

    draw_callback = DRAW_CB(draw)  # must outlive the canvas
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


# The loader returns at once; the work runs on a thread of its own (the
# canvas calls that wait for the GUI thread must not be made on it).
threading.Thread(target=run, daemon=True).start()
