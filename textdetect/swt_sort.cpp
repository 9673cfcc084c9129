// The two orderings of the detector, both by the three-way quicksort whose
// order of equal keys later stages depend on.
#include "img_sort.h"
#include "swt_stroke.h"
#include "swt_words.h"

void swt_sort_rays(swt_ray* rays, uint64_t count) {
    img_sort_records(rays, count, [](const swt_ray& r) { return r.width; });
}

void swt_sort_glyphs(swt_glyph** glyphs, uint64_t count) {
    img_sort_records(glyphs, count, [](const swt_glyph* g) { return g->centre.x; });
}
