// Matching detections to truth words: greedy one to one by descending
// intersection over union, pairs below 0.5 never match. A detection that
// matches an out-of-scope word, or that is unmatched and lies at least half
// on out-of-scope words, counts neither for nor against precision.
#ifndef SWT_TEST_CORPUS_MATCH_H
#define SWT_TEST_CORPUS_MATCH_H

#include <algorithm>
#include <tuple>
#include <vector>

#include "swt_corpus.h"

struct Tally {
    int words = 0;              // in-scope truth words
    int words_found = 0;        // ... matched by a detection
    int detections = 0;         // detections not matched to an out-of-scope word
    int detections_right = 0;   // ... matched to an in-scope word
    int out_of_scope = 0;       // out-of-scope truth words
    int out_of_scope_found = 0; // ... matched anyway

    double recall() const { return words ? double(words_found) / words : 0.0; }
    double precision() const { return detections ? double(detections_right) / detections : 1.0; }

    Tally& operator+=(const Tally& o) {
        words += o.words;
        words_found += o.words_found;
        detections += o.detections;
        detections_right += o.detections_right;
        out_of_scope += o.out_of_scope;
        out_of_scope_found += o.out_of_scope_found;
        return *this;
    }
};

inline double iou(const img_rect& a, const img_rect& b) {
    const int iw = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
    const int ih = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
    if (iw <= 0 || ih <= 0) return 0.0;
    const double inter = double(iw) * ih;
    return inter / (double(a.width) * a.height + double(b.width) * b.height - inter);
}

inline bool on_out_of_scope(const std::vector<TruthWord>& truth, const img_rect& d) {
    double covered = 0;
    for (const TruthWord& t : truth) {
        if (t.in_scope) continue;
        const int iw = std::min(t.box.x + t.box.width, d.x + d.width) - std::max(t.box.x, d.x);
        const int ih = std::min(t.box.y + t.box.height, d.y + d.height) - std::max(t.box.y, d.y);
        if (iw > 0 && ih > 0) covered += double(iw) * ih;
    }
    return covered >= 0.5 * double(d.width) * d.height;
}

inline Tally match_words(const std::vector<TruthWord>& truth, const std::vector<img_rect>& found) {
    std::vector<std::tuple<double, size_t, size_t>> candidates;
    for (size_t t = 0; t < truth.size(); ++t)
        for (size_t d = 0; d < found.size(); ++d) {
            const double v = iou(truth[t].box, found[d]);
            if (v >= 0.5) candidates.emplace_back(v, t, d);
        }
    std::sort(candidates.begin(), candidates.end(),
              [](const auto& a, const auto& b) { return std::get<0>(a) > std::get<0>(b); });
    std::vector<int> truth_of(found.size(), -1);
    std::vector<bool> taken(truth.size(), false);
    for (const auto& [v, t, d] : candidates)
        if (!taken[t] && truth_of[d] < 0) {
            taken[t] = true;
            truth_of[d] = int(t);
        }

    Tally tally;
    for (size_t t = 0; t < truth.size(); ++t) {
        if (truth[t].in_scope) {
            ++tally.words;
            tally.words_found += taken[t];
        } else {
            ++tally.out_of_scope;
            tally.out_of_scope_found += taken[t];
        }
    }
    for (size_t d = 0; d < found.size(); ++d) {
        if (truth_of[d] >= 0 && !truth[size_t(truth_of[d])].in_scope) continue;
        if (truth_of[d] < 0 && on_out_of_scope(truth, found[d])) continue;
        ++tally.detections;
        tally.detections_right += truth_of[d] >= 0;
    }
    return tally;
}

#endif
