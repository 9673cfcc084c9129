// A corpus of text images rendered with Qt at run time, with ground truth
// taken from each word's own ink.
//
// A page is either plain text (one font, size, polarity, contrast,
// anti-aliasing and background for the whole page, so every detection on it
// belongs to the same strata) or a screenshot-like layout (title bar, menu,
// buttons, a code block, a dark panel). Each word is drawn once into the page
// and once alone into a mask at the same place; its truth box is the tight
// box of the mask's ink (> 64).
//
// Words the detector cannot find by design are marked out of scope and
// reported apart: fewer than three letters, a pixel size below 14 (lower-case
// letters then fall under the 8-pixel minimum glyph height), or a grey-level
// step below 60 (the edge detector's upper threshold needs about 51 on a hard
// step, more with anti-aliasing).
#ifndef SWT_TEST_CORPUS_H
#define SWT_TEST_CORPUS_H

#include <string>
#include <vector>

#include "grey_image.h"

struct TruthWord {
    img_rect box;
    std::string text;
    bool in_scope;
};

struct CorpusPage {
    std::string name;                // unique, usable as a file name
    std::vector<std::string> strata; // e.g. "size:16-32", "polarity:dark", "easy"
    GreyImage image;
    std::vector<TruthWord> words;
};

// The corpus pages, seeded and identical on every run. quick: a dozen small
// pages for the default test run; otherwise about 300 pages of 1280 x 720.
std::vector<CorpusPage> swt_corpus(bool quick);

// The three benchmark screens: "ui", "dense" and "sparse", 1920 x 1080
// unless another size is given (text keeps its pixel sizes, so a larger
// screen holds more of it).
CorpusPage swt_screen(const std::string& kind, int width = 1920, int height = 1080);

// Writes a colour copy of the page with truth boxes in green and the given
// detections in red.
bool swt_write_overlay(const CorpusPage& page, const std::vector<img_rect>& detections,
                       const std::string& path);

#endif
