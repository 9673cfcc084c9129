// Word recall and precision on the rendered corpus, per stratum, against a
// recorded baseline.
//
// The default run uses the quick corpus (a dozen small pages). Switches:
//   ORMIX_SWT_CORPUS=full       the full corpus (about 300 pages of 1280 x 720)
//   ORMIX_SWT_OVERLAYS=DIR      write one PNG per page: truth green, detections red
//   ORMIX_SWT_BASELINE_WRITE=1  record the figures as the new baseline
// A stratum with 50 or more in-scope words fails when its recall or
// precision drops more than 2 points below the baseline.
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QGuiApplication>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "corpus_match.h"
#include "swt.h"
#include "swt_corpus.h"

namespace {

// The baseline lives in the source tree, so a write run changes the file that later runs compare
// against.
const char* const kBaseline = ORMIX_SOURCE_DIR "/tests/textdetect/corpus_baseline.txt";

struct Figures {
    int words = 0;
    double recall = 0, precision = 0;
};

// Each line holds a mode, a stratum, a word count, a recall and a precision. Empty lines, lines
// starting with '#', lines of other modes and lines that fail to parse are skipped. A later line
// for the same stratum replaces an earlier one. A missing file gives an empty map.
std::map<std::string, Figures> read_baseline(const std::string& mode) {
    std::map<std::string, Figures> out;
    std::ifstream in(kBaseline);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string m, stratum;
        Figures f;
        if (fields >> m >> stratum >> f.words >> f.recall >> f.precision && m == mode)
            out[stratum] = f;
    }
    return out;
}

// Keeps the other mode's lines and drops this mode's lines and any line starting with "# ", so the
// header is written once at the top. This mode's strata follow in the map's name order.
void write_baseline(const std::string& mode, const std::map<std::string, Tally>& tallies) {
    std::vector<std::string> kept;
    {
        std::ifstream in(kBaseline);
        std::string line;
        while (std::getline(in, line))
            if (line.rfind(mode + " ", 0) != 0 && line.rfind("# ", 0) != 0) kept.push_back(line);
    }
    std::ofstream out(kBaseline);
    out << "# mode stratum in-scope-words recall precision (word level, IoU >= 0.5)\n";
    for (const std::string& line : kept)
        out << line << "\n";
    for (const auto& [stratum, t] : tallies)
        out << mode << " " << stratum << " " << t.words << " " << t.recall() << " " << t.precision()
            << "\n";
}

TEST(Corpus, RecallAndPrecisionHoldTheBaseline) {
    const bool full =
        std::getenv("ORMIX_SWT_CORPUS") && std::string(std::getenv("ORMIX_SWT_CORPUS")) == "full";
    const std::string mode = full ? "full" : "quick";
    // The argument is true in the default run, which uses the quick corpus.
    const std::vector<CorpusPage> pages = swt_corpus(!full);
    for (const char* family : {"DejaVu Sans", "DejaVu Serif", "DejaVu Sans Mono", "Liberation Sans",
                               "Liberation Serif", "Liberation Mono"})
        ASSERT_TRUE(QFontDatabase().families().contains(family)) << family << " is not installed";

    std::map<std::string, Tally> tallies;
    const char* overlays = std::getenv("ORMIX_SWT_OVERLAYS");
    for (const CorpusPage& page : pages) {
        // A copy, so each detection runs on its own buffer rather than the page.
        GreyImage img = page.image;
        img_array* res = swt_detect(img.px.data(), img.width, img.height, nullptr);
        ASSERT_NE(res, nullptr);
        std::vector<img_rect> found;
        for (int i = 0; i < swt_len(res); ++i)
            found.push_back(*swt_get(res, i));
        swt_free(res);
        // A page's tally is added to every stratum it lists, so one page can count in several
        // strata.
        const Tally page_tally = match_words(page.words, found);
        for (const std::string& s : page.strata)
            tallies[s] += page_tally;
        if (overlays) {
            EXPECT_TRUE(
                swt_write_overlay(page, found, std::string(overlays) + "/" + page.name + ".png"));
        }
    }

    // The table is printed in write runs too, so recorded figures can be seen.
    std::printf("%-24s %7s %7s %9s %7s %7s\n", "stratum", "words", "recall", "precision", "oos",
                "oos-hit");
    for (const auto& [stratum, t] : tallies)
        std::printf("%-24s %7d %7.3f %9.3f %7d %7d\n", stratum.c_str(), t.words, t.recall(),
                    t.precision(), t.out_of_scope, t.out_of_scope_found);

    // Recording returns before the comparison, so a write run never fails on a drop.
    if (std::getenv("ORMIX_SWT_BASELINE_WRITE")) {
        write_baseline(mode, tallies);
        return;
    }
    const std::map<std::string, Figures> baseline = read_baseline(mode);
    ASSERT_FALSE(baseline.empty()) << "no " << mode << " baseline in " << kBaseline;
    // Only strata named in the baseline are checked; a stratum that only the new run produced is
    // printed but not compared. For example, a baseline recall of 0.910 needs at least 0.890.
    for (const auto& [stratum, b] : baseline) {
        if (b.words < 50) continue;
        const Tally& t = tallies[stratum];
        EXPECT_GE(t.recall(), b.recall - 0.02) << stratum << ": recall fell";
        EXPECT_GE(t.precision(), b.precision - 0.02) << stratum << ": precision fell";
    }
}

} // namespace
