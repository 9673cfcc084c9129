// swt_detect on three rendered screens at 1920 x 1080 and 3840 x 2160, end
// to end and (at 1080p) stage by stage, beside the literal reference
// detector that produces the same bits, and beside the detector as it was
// before its speed-up when ORMIX_SWT_TODAY names that library
// (bench/textdetect_peers.sh builds it).
//
// Counters: MP/s (megapixels per second of the whole image), mem_MB (peak
// memory of one detection: heap blocks and anonymous mappings), and per
// stage the sizes that drive its cost (edge pixels, glyphs, lines).
// Run pinned to one CPU for stable figures: taskset -c 2 bench_textdetect
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "heap_peak.h"
#include "ref_detector.h"
#include "swt.h"
#include "swt_config.h"
#include "swt_corpus.h"
#include "swt_glyphs.h"
#include "swt_lines.h"
#include "swt_stroke.h"
#include "swt_today.h"
#include "swt_words.h"

namespace {

const char* const kScreens[] = {"ui", "dense", "sparse"};

// Screen k (0 ui, 1 dense, 2 sparse) at 1080p (big false) or 4K.
GreyImage& screen(int k, bool big = false) {
    static std::map<int, GreyImage> cache;
    const int key = k + (big ? 10 : 0);
    auto it = cache.find(key);
    if (it == cache.end())
        it = cache.emplace(key, swt_screen(kScreens[k], big ? 3840 : 1920, big ? 2160 : 1080).image)
                 .first;
    return it->second;
}

// The stages' label: screen and pass.
std::string label(const benchmark::State& state) {
    return std::string(kScreens[state.range(0)]) + (state.range(1) > 0 ? " dark" : " light");
}

void megapixels(benchmark::State& state, const GreyImage& img) {
    state.counters["MP/s"] = benchmark::Counter(double(img.width) * img.height / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
}

// One build's detector on screen range(0) at size range(1) (0: 1080p, 1: 4K),
// with the peak heap of one more detection outside the timed loop.
void detect_with(benchmark::State& state, const SwtLibrary& lib) {
    const bool big = state.range(1) != 0;
    GreyImage& img = screen(int(state.range(0)), big);
    state.SetLabel(std::string(kScreens[state.range(0)]) + (big ? " 4K" : " 1080p"));
    int found = 0;
    for (auto _ : state) {
        img_array* res = lib.detect(img.px.data(), img.width, img.height, nullptr);
        found = lib.len(res);
        lib.free(res);
    }
    megapixels(state, img);
    state.counters["rects"] = found;
    heap_peak_start();
    img_array* res = lib.detect(img.px.data(), img.width, img.height, nullptr);
    state.counters["mem_MB"] = double(heap_peak_stop()) / (1024.0 * 1024.0);
    lib.free(res);
}

void BM_Detect(benchmark::State& state) {
    detect_with(state, kOurs);
}
BENCHMARK(BM_Detect)->ArgsProduct({{0, 1, 2}, {0, 1}})->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Today's detector, when ORMIX_SWT_TODAY names it.
void BM_DetectToday(benchmark::State& state) {
    const SwtLibrary* today = today_library();
    if (!today) {
        state.SkipWithError(
            "ORMIX_SWT_TODAY names no library (bench/textdetect_peers.sh builds it)");
        return;
    }
    detect_with(state, *today);
}
BENCHMARK(BM_DetectToday)
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

void BM_DetectLiteral(benchmark::State& state) {
    GreyImage& img = screen(int(state.range(0)));
    state.SetLabel(kScreens[state.range(0)]);
    for (auto _ : state)
        swt_free(ref_detect(img.px.data(), img.width, img.height, nullptr));
    megapixels(state, img);
}
BENCHMARK(BM_DetectLiteral)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// One detection's stages, each timed on its own, on screen range(0) and the
// pass of polarity range(1) (1 dark strokes, -1 light; the driver runs the
// stroke widths, glyphs and lines once per polarity, edges once).
class Stages : public benchmark::Fixture {
  public:
    void SetUp(const benchmark::State& state) override {
        img_ = &screen(int(state.range(0)));
        header_ = img_->header();
        edges_ = new swt_edges(swt_find_edges(header_, swt_default_config));
        polarity_ = int32_t(state.range(1));
        swt_width_map_init(&widths_, *edges_);
        swt_stroke_widths_from(*edges_, polarity_, &widths_, &rays_);
        glyphs_ = make_glyphs();
    }
    void TearDown(const benchmark::State&) override {
        img_array_destroy(glyphs_);
        widths_ = swt_width_map();
        delete edges_;
        img_matrix_destroy(header_);
    }

  protected:
    img_array* make_glyphs() const {
        const swt_config& c = swt_default_config;
        return swt_extract_glyphs(header_, &widths_.view, c.glyph_max_height, c.glyph_min_height,
                                  c.glyph_min_pixels, c.glyph_max_enclosed, c.glyph_max_aspect,
                                  c.glyph_max_width_cv);
    }
    img_array* make_lines(bool literal) const {
        const swt_config& c = swt_default_config;
        auto build = literal ? ref_build_lines : swt_build_lines;
        return build(glyphs_, c.pair_max_thickness_ratio, c.pair_max_height_ratio,
                     c.pair_max_intensity_diff, c.pair_max_distance_ratio, c.pair_overlap_ratio,
                     c.line_min_elongation, c.line_min_glyphs);
    }

    GreyImage* img_ = nullptr;
    img_matrix* header_ = nullptr;
    swt_edges* edges_ = nullptr;
    swt_width_map widths_;
    img_array* glyphs_ = nullptr;
    swt_rays rays_; // kept from one pass to the next, as the driver does
    int32_t polarity_ = 1;
};

BENCHMARK_DEFINE_F(Stages, Edges)(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(swt_find_edges(header_, swt_default_config));
    state.SetLabel(label(state));
    state.counters["edge_px"] = double(edges_->count);
}
BENCHMARK_DEFINE_F(Stages, StrokeWidths)(benchmark::State& state) {
    for (auto _ : state)
        swt_stroke_widths_from(*edges_, polarity_, &widths_, &rays_);
    state.SetLabel(label(state));
}
BENCHMARK_DEFINE_F(Stages, StrokeWidthsLiteral)(benchmark::State& state) {
    swt_config cfg = swt_default_config;
    cfg.polarity = polarity_;
    img_matrix* map = nullptr;
    for (auto _ : state)
        ref_stroke_widths(header_, &map, 0, cfg);
    img_matrix_destroy(map);
    state.SetLabel(label(state));
}
BENCHMARK_DEFINE_F(Stages, Glyphs)(benchmark::State& state) {
    for (auto _ : state)
        img_array_destroy(make_glyphs());
    state.SetLabel(label(state));
    state.counters["glyphs"] = glyphs_->count;
}
BENCHMARK_DEFINE_F(Stages, Lines)(benchmark::State& state) {
    int lines = 0;
    for (auto _ : state) {
        img_array* l = make_lines(false);
        lines = l->count;
        swt_lines_destroy(l);
    }
    state.SetLabel(label(state));
    state.counters["lines"] = lines;
}
BENCHMARK_DEFINE_F(Stages, LinesLiteral)(benchmark::State& state) {
    for (auto _ : state)
        swt_lines_destroy(make_lines(true));
    state.SetLabel(label(state));
}
BENCHMARK_DEFINE_F(Stages, Words)(benchmark::State& state) {
    img_array* lines = make_lines(false);
    for (auto _ : state)
        img_array_destroy(swt_split_words(lines, swt_default_config.word_gap_ratio));
    swt_lines_destroy(lines);
    state.SetLabel(label(state));
}

#define SWT_STAGE(name)                                                                            \
    BENCHMARK_REGISTER_F(Stages, name)                                                             \
        ->ArgsProduct({{0, 1, 2}, {1, -1}})                                                        \
        ->Unit(benchmark::kMillisecond)                                                            \
        ->MinTime(1.0)
SWT_STAGE(Edges);
SWT_STAGE(StrokeWidths);
SWT_STAGE(StrokeWidthsLiteral);
SWT_STAGE(Glyphs);
SWT_STAGE(Lines);
SWT_STAGE(LinesLiteral);
SWT_STAGE(Words);

} // namespace

BENCHMARK_MAIN();
