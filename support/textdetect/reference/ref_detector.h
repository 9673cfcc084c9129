// The detector written literally, step by step as its algorithm reads, kept
// as the reference that the fast detector must match bit for bit. Overlap
// grouping and word splitting are shared with the detector; the stroke width
// transform, glyph extraction, the line builder and the driver are the
// literal forms.
#ifndef SWT_TEST_REF_DETECTOR_H
#define SWT_TEST_REF_DETECTOR_H

#include "img_array.h"
#include "img_matrix.h"
#include "swt.h"

// As swt_stroke_widths.
void ref_stroke_widths(const img_matrix* image, img_matrix** out, img_type type, swt_config params);

// As swt_extract_glyphs (IMG_S32 map).
img_array* ref_extract_glyphs(const img_matrix* image, const img_matrix* map, int32_t max_height,
                              int32_t min_height, int32_t min_pixels, int32_t max_enclosed,
                              double max_aspect, double max_cv);

// As swt_build_lines.
img_array* ref_build_lines(const img_array* glyphs, double max_thickness_ratio,
                           double max_height_ratio, int32_t max_intensity_diff,
                           double max_distance_ratio, double overlap_ratio, double min_elongation,
                           int32_t min_glyphs);

// As swt_run and swt_detect.
img_array* ref_run(const img_matrix* image, swt_config params);
img_array* ref_detect(const uint8_t* pixels, int32_t width, int32_t height,
                      const swt_config* config);

#endif
