/* swt.h - the text detector as the scripts see it.
 *
 * swt_detect finds words of text in an 8-bit grey image and returns their
 * rectangles in an array that the caller reads with swt_len and swt_get and
 * releases with swt_free. Everything runs on the caller's thread; calls with
 * their own images and results may run on different threads at once.
 *
 * Pixel layout: row r of the image starts (width + 3) & ~3 bytes after row
 * r - 1, that is every row is padded to a multiple of 4 bytes. A tightly
 * packed buffer whose width is not a multiple of 4 is read with skewed rows
 * and up to 3 * (height - 1) bytes past its end: pad it first.
 *
 * Words. With split_words set, each text line found is cut into words at
 * its wide gaps, or kept whole. The gaps are those between neighbouring
 * glyph boxes, left to right (touching or overlapping boxes count 0).
 * Otsu's threshold t parts them into narrow gaps (between letters) and wide
 * ones (between words). The line is cut at every gap wider than t, but only
 * when the two kinds stand apart enough:
 *     sqrt(p * (1 - p)) * (mean wide gap - mean narrow gap) > word_gap_ratio * mean gap
 * where p is the share of wide gaps; otherwise the line is one rectangle.
 * For a line of four or five words (p about 0.2) that asks, at the default
 * 1.0, for word gaps of about six times the letter gaps, at 0.6 about three
 * times; no ratio above sqrt((1 - p) / p) (2.0 there) ever cuts. Of the
 * lines of 16 and 20 pixels measured below, those that split at all split
 * below ratios between 0.35 and 1.4, half of them below 0.96: at the
 * default fewer than half come back in words, at 0.6 most do. Pass about
 * 0.6 for the words of screen text.
 * Measured on 64 lines of four to six words drawn by Qt (DejaVu Sans,
 * Liberation Sans and Serif, DejaVu Sans Mono; 14, 16, 20 and 28 pixels):
 *     ratio 1.0: 18 lines one rectangle per word, 38 one rectangle, 2 more
 *     ratio 0.6: 36 lines one rectangle per word, 19 one rectangle, 7 more
 *     ratio 0.4: 41 lines one rectangle per word, 14 one rectangle, 7 more
 * ("more": cut inside words too). Lines that stay whole at any ratio are
 * mostly text below 16 pixels, whose letters touch and make glyphs of
 * several letters; lower ratios also cut the wide letter gaps of monospaced
 * and large text.
 */
#ifndef SWT_H
#define SWT_H

#include <stdint.h>

#include "img_array.h"
#include "img_matrix.h"
#include "ormix_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The parameter block: 144 bytes, little-endian, aligned to 8, built by the
 * scripts in their own memory (Python struct format '<4i2d7i4x4di4x3d2id',
 * or a ctypes.Structure with these fields, pad fields included, in this
 * order and of these types: examples/text_boxes builds one). The value in
 * parentheses after each field is its default, the value a NULL config
 * stands for; a script that changes some fields gives the others these.
 * swt_detect copies it once at the start and never writes to it. */
typedef struct swt_config {
    int32_t reserved_a; /*   0: not read (default 1) */
    int32_t reserved_b; /*   4: not read (default 1) */
    int32_t reserved_c; /*   8: not read (default 0) */
    int32_t polarity;   /*  12: set by the detector per pass; the caller's value is unused (0) */
    double merge_overlap_large; /*  16: lines group when their overlap is > this share of the larger
                                   area (0.1) */
    double merge_overlap_small; /*  24: ... and > this share of the smaller area (0.8) */
    int32_t
        kernel_size; /*  32: derivative kernel size, 1..31; other values give an empty result (3) */
    int32_t edge_low;           /*  36: lower hysteresis threshold of the edge detector (124) */
    int32_t edge_high;          /*  40: upper hysteresis threshold (204) */
    int32_t glyph_max_height;   /*  44: glyph box height at most this, pixels (300) */
    int32_t glyph_min_height;   /*  48: ... and at least this (8) */
    int32_t glyph_min_pixels;   /*  52: glyph holds at least this many stroke pixels (38) */
    int32_t glyph_max_enclosed; /*  56: drop a glyph whose box holds more than this many other
                                   glyphs; 0 turns the test off, a negative value counts as 0 (3) */
    int32_t pad_60;             /*  60: ignored (0) */
    double glyph_max_aspect;    /*  64: box and principal-axis ratios within [1/this, this] (8.0) */
    double glyph_max_width_cv;  /*  72: drop a glyph whose stroke-width std > mean * this (0.83) */
    double pair_max_thickness_ratio; /*  80: paired glyphs' thickness ratio within [1/this, this]
                                        (1.5) */
    double pair_max_height_ratio;    /*  88: ... height ratio within [1/this, this] (1.7) */
    int32_t pair_max_intensity_diff; /*  96: ... mean grey levels differ by at most this (31) */
    int32_t pad_100;                 /* 100: ignored (0) */
    double pair_max_distance_ratio;  /* 104: ... centre distance at most the larger width * this
                                        (2.9) */
    double pair_overlap_ratio;  /* 112: ... smaller height at most vertical overlap * this (1.3) */
    double line_min_elongation; /* 120: a line is kept when width > height * this (1.9) */
    int32_t line_min_glyphs;    /* 128: ... and it holds at least this many glyphs (3) */
    int32_t split_words;   /* 132: non-zero: lines cut into words as the file header says; zero: one
                                   rectangle per line group (1) */
    double word_gap_ratio; /* 136: cut a line only when its word and letter gaps stand apart by more
                                   than this (see the file header; 0.6 for screen text) (1.0) */
} swt_config;

/* Finds words in a grey image of width x height pixels (rows padded as the
 * file header says). config may be NULL for the defaults above.
 * Returns an array of img_rect (x, y, width, height; row 0 is the first row
 * of the buffer) that belongs to the caller until swt_free. The array is
 * empty (count 0) when nothing is found, and also when pixels is NULL, the
 * image is smaller than 3 x 3 or larger than 2^26 pixels (checked before any
 * pixel is read), kernel_size is outside 1..31, or memory runs out. Only when
 * not even the empty array can be allocated is the result NULL. */
ORMIX_EXPORT img_array* swt_detect(const uint8_t* pixels, int32_t width, int32_t height,
                                   const swt_config* config);

/* Number of rectangles in a result; 0 for NULL. */
ORMIX_EXPORT int32_t swt_len(const img_array* result);

/* Rectangle index of a result, valid until swt_free; NULL when result is
 * NULL or index lies outside [0, swt_len(result)). */
ORMIX_EXPORT img_rect* swt_get(const img_array* result, int32_t index);

/* Releases a result from swt_detect and every pointer swt_get gave for it.
 * swt_free(NULL) does nothing. Nothing guards a freed result, as with
 * free(): a second swt_free of it, or swt_len or swt_get on it (or reading
 * a rectangle swt_get gave) once freed, is the caller's fault and may
 * crash the process or corrupt memory. */
ORMIX_EXPORT void swt_free(img_array* result);

#ifdef __cplusplus
}
#endif

#endif
