// The text detector beside two peers on the same rendered images:
// OpenCV's stroke-width text detection (both polarities, one thread; its
// chain boxes are its text regions) and Tesseract's layout analysis (word
// boxes, no recognition), and beside the detector as it was before its
// speed-up ("today's", a shared library named by ORMIX_SWT_TODAY, built by
// the script from that commit). Prints, per benchmark screen at 1920 x 1080
// and 3840 x 2160, each one's time (best of several runs), today's time
// divided by ours, ours divided by Tesseract's and OpenCV's, and the peak
// memory of one detection (heap blocks and anonymous mappings), ours and
// today's; then word recall and precision of
// all three peers on the rendered corpus (quick corpus, or
// ORMIX_SWT_CORPUS=full), overall and on the easy stratum. Run through
// bench/textdetect_peers.sh.
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/text.hpp>
#include <tesseract/baseapi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "corpus_match.h"
#include "heap_peak.h"
#include "swt_today.h"
#include "swt.h"
#include "swt_corpus.h"

namespace {

using Detector = std::function<std::vector<img_rect>(const GreyImage&)>;

std::vector<img_rect> run_swt(const SwtLibrary& lib, const GreyImage& img) {
    img_array* res = lib.detect(img.px.data(), img.width, img.height, nullptr);
    std::vector<img_rect> out;
    for (int i = 0; i < lib.len(res); ++i)
        out.push_back(*lib.get(res, i));
    lib.free(res);
    return out;
}

std::vector<img_rect> ours(const GreyImage& img) {
    return run_swt(kOurs, img);
}

bool same_rects(const std::vector<img_rect>& a, const std::vector<img_rect>& b) {
    return a.size() == b.size() &&
           std::memcmp(a.data(), b.data(), a.size() * sizeof(img_rect)) == 0;
}

// Peak memory of one detection (heap blocks and anonymous mappings), in
// megabytes.
double peak_heap_mb(const SwtLibrary& lib, const GreyImage& img) {
    heap_peak_start();
    img_array* res = lib.detect(img.px.data(), img.width, img.height, nullptr);
    const size_t peak = heap_peak_stop();
    lib.free(res);
    return double(peak) / (1024.0 * 1024.0);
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

// Best of several runs after one untimed run: on a machine shared with
// other work the fastest run is the one least disturbed.
double best_seconds(const Detector& d, const GreyImage& img, int runs) {
    d(img); // untimed: the allocator settles on sizes this image needs
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        const auto a = std::chrono::steady_clock::now();
        d(img);
        best = std::min(
            best, std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count());
    }
    return best;
}

} // namespace

int main() {
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each line as it is measured
    cv::setNumThreads(1);
    const std::vector<std::pair<std::string, Detector>> peers = {
        {"ormix", ours}, {"opencv-swt", opencv_swt}, {"tesseract-layout", tesseract_words}};

    const SwtLibrary* today = today_library();
    const Detector today_detector = [today](const GreyImage& img) { return run_swt(*today, img); };
    std::printf("times in ms, best of 5 (3 at 3840 x 2160); memory in MB, one detection%s\n",
                today ? "" : "; today's detector not given (ORMIX_SWT_TODAY)");
    std::printf("%-7s %-9s %8s %8s %9s %9s %9s %11s %10s %9s %9s\n", "screen", "size", "ormix",
                "today", "today/us", "tesseract", "opencv", "ormix/tess", "ormix/ocv", "mem us",
                "mem tdy");
    for (const auto& [w, h] : {std::pair{1920, 1080}, std::pair{3840, 2160}}) {
        const int runs = w > 1920 ? 3 : 5;
        for (const char* kind : {"ui", "dense", "sparse"}) {
            const CorpusPage page = swt_screen(kind, w, h);
            const double t_ours = best_seconds(peers[0].second, page.image, runs);
            const double t_today = today ? best_seconds(today_detector, page.image, runs) : 0.0;
            const double t_tess = best_seconds(peers[2].second, page.image, runs);
            const double t_ocv = best_seconds(peers[1].second, page.image, runs);
            const double heap_ours = peak_heap_mb(kOurs, page.image);
            const double heap_today = today ? peak_heap_mb(*today, page.image) : 0.0;
            if (today && !same_rects(run_swt(*today, page.image), ours(page.image)))
                std::printf("  (today's detector gives other rectangles here)\n");
            std::printf("%-7s %4dx%-4d %8.1f %8.1f %9.2f %9.1f %9.1f %11.2f %10.2f %9.1f %9.1f\n",
                        kind, w, h, t_ours * 1e3, t_today * 1e3, today ? t_today / t_ours : 0.0,
                        t_tess * 1e3, t_ocv * 1e3, t_ours / t_tess, t_ours / t_ocv, heap_ours,
                        heap_today);
        }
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
