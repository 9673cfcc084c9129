// The text detector beside two peers on the same rendered images:
// OpenCV's stroke-width text detection (both polarities, one thread; its
// chain boxes are its text regions) and Tesseract's layout analysis (word
// boxes, no recognition). Prints, per benchmark screen, each one's time and
// ours divided by theirs; then word recall and precision of all three on the
// rendered corpus (quick corpus, or ORMIX_SWT_CORPUS=full), overall and on
// the easy stratum. Run through bench/textdetect_peers.sh.
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/text.hpp>
#include <tesseract/baseapi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "corpus_match.h"
#include "swt.h"
#include "swt_corpus.h"

namespace {

using Detector = std::function<std::vector<img_rect>(const GreyImage&)>;

std::vector<img_rect> ours(const GreyImage& img) {
    img_array* res = swt_detect(img.px.data(), img.width, img.height, nullptr);
    std::vector<img_rect> out;
    for (int i = 0; i < swt_len(res); ++i)
        out.push_back(*swt_get(res, i));
    swt_free(res);
    return out;
}

// Chain boxes of both polarities; the chain matrix holds one x, y, width,
// height row per chain.
std::vector<img_rect> opencv_swt(const GreyImage& img) {
    const cv::Mat grey(img.height, img.width, CV_8UC1, const_cast<uint8_t*>(img.px.data()),
                       size_t(img.step));
    cv::Mat bgr;
    cv::cvtColor(grey, bgr, cv::COLOR_GRAY2BGR);
    std::vector<img_rect> out;
    for (bool dark : {true, false}) {
        std::vector<cv::Rect> letters;
        cv::Mat chains;
        cv::text::detectTextSWT(bgr, letters, dark, cv::noArray(), chains);
        if (chains.empty()) continue;
        cv::Mat ints;
        chains.convertTo(ints, CV_32S);
        ints = ints.reshape(1, int(ints.total() * ints.channels() / 4));
        for (int r = 0; r < ints.rows; ++r)
            out.push_back(img_rect{ints.at<int>(r, 0), ints.at<int>(r, 1), ints.at<int>(r, 2),
                                   ints.at<int>(r, 3)});
    }
    return out;
}

tesseract::TessBaseAPI& tesseract_api() {
    static tesseract::TessBaseAPI api;
    static const bool started = [] {
        if (api.Init(nullptr, "eng") != 0) {
            std::fprintf(stderr, "Tesseract could not start (is tesseract-ocr-eng installed?)\n");
            std::exit(1);
        }
        api.SetPageSegMode(tesseract::PSM_AUTO);
        return true;
    }();
    (void)started;
    return api;
}

std::vector<img_rect> tesseract_words(const GreyImage& img) {
    tesseract::TessBaseAPI* api = &tesseract_api();
    api->SetImage(img.px.data(), img.width, img.height, 1, img.step);
    std::vector<img_rect> out;
    tesseract::PageIterator* it = api->AnalyseLayout();
    if (it) {
        do {
            int l, t, r, b;
            if (it->BoundingBox(tesseract::RIL_WORD, &l, &t, &r, &b))
                out.push_back(img_rect{l, t, r - l, b - t});
        } while (it->Next(tesseract::RIL_WORD));
        delete it;
    }
    api->Clear();
    return out;
}

double median_seconds(const Detector& d, const GreyImage& img, int runs) {
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) {
        const auto a = std::chrono::steady_clock::now();
        d(img);
        t.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count());
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

} // namespace

int main() {
    cv::setNumThreads(1);
    const std::vector<std::pair<std::string, Detector>> peers = {
        {"ormix", ours}, {"opencv-swt", opencv_swt}, {"tesseract-layout", tesseract_words}};

    std::printf("%-8s %12s %12s %12s %14s %14s\n", "screen", "ormix s", "opencv s", "tesseract s",
                "ormix/opencv", "ormix/tess");
    for (const char* kind : {"ui", "dense", "sparse"}) {
        const CorpusPage page = swt_screen(kind);
        double t[3];
        for (int k = 0; k < 3; ++k)
            t[k] = median_seconds(peers[size_t(k)].second, page.image, 5);
        std::printf("%-8s %12.3f %12.3f %12.3f %14.2f %14.2f   (%.2f MP/s ours)\n", kind, t[0],
                    t[1], t[2], t[0] / t[1], t[0] / t[2], 1920.0 * 1080 / 1e6 / t[0]);
    }

    const char* mode = std::getenv("ORMIX_SWT_CORPUS");
    const std::vector<CorpusPage> corpus = swt_corpus(!(mode && std::string(mode) == "full"));
    std::printf("\nword level, IoU >= 0.5, %zu pages\n%-18s %8s %8s %8s %8s\n", corpus.size(),
                "detector", "recall", "precis.", "easy rec", "easy pre");
    for (const auto& [name, detect] : peers) {
        std::map<std::string, Tally> tallies;
        for (const CorpusPage& page : corpus) {
            const Tally t = match_words(page.words, detect(page.image));
            for (const std::string& s : page.strata)
                tallies[s] += t;
        }
        std::printf("%-18s %8.3f %8.3f %8.3f %8.3f\n", name.c_str(), tallies["all"].recall(),
                    tallies["all"].precision(), tallies["easy"].recall(),
                    tallies["easy"].precision());
    }
    tesseract_api().End();
    return 0;
}
