// Finishing a detection: grouping overlapping lines, and cutting lines into
// words at their wide gaps.
#ifndef SWT_WORDS_H
#define SWT_WORDS_H

#include "img_array.h"
#include "swt_lines.h"

// Non-zero when lines a and b (swt_line) overlap by more than data[0] of the
// larger and more than data[1] of the smaller area; data points to two doubles.
int swt_lines_overlap(const void* a, const void* b, void* data);

// Sorts each line's glyphs by centre column (three-way quicksort order of
// equal keys), then appends, line by line, either the line's rectangle or
// its words' rectangles from left to right. New array of img_rect, the
// caller's. Throws std::bad_alloc when memory runs out.
img_array* swt_split_words(img_array* lines, double word_gap_ratio);

// Sorts glyph pointers by centre column with the three-way quicksort.
void swt_sort_glyphs(swt_glyph** glyphs, uint64_t count);

#endif
