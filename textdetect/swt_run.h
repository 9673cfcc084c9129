// The detection pipeline behind swt_detect.
#ifndef SWT_RUN_H
#define SWT_RUN_H

#include "img_array.h"
#include "img_matrix.h"
#include "swt.h"

// Runs both polarity passes on a U8 image, merges their lines and returns the
// result array (img_rect), the caller's. params must already be guarded (see
// swt_detect). Throws std::bad_alloc when memory runs out, having released
// everything it made.
img_array* swt_run(const img_matrix* image, swt_config params);

#endif
