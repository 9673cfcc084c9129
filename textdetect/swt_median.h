// The lower median of a stroke's widths.
#ifndef SWT_MEDIAN_H
#define SWT_MEDIAN_H

#include <algorithm>
#include <cstdint>

// The value of rank (n - 1) / 2 of v[0 .. n), n >= 1; v is reordered. Most
// lines are short, where sorting in place beats a general selection.
inline int32_t swt_lower_median(int32_t* v, int n) {
    if (n > 24) {
        std::nth_element(v, v + (n - 1) / 2, v + n);
        return v[(n - 1) / 2];
    }
    for (int i = 1; i < n; ++i) {
        const int32_t x = v[i];
        int j = i;
        for (; j > 0 && v[j - 1] > x; --j)
            v[j] = v[j - 1];
        v[j] = x;
    }
    return v[(n - 1) / 2];
}

#endif
