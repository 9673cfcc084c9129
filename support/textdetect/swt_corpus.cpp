// Rendering of the test corpus; see swt_corpus.h.
#include "swt_corpus.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <memory>
#include <random>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

const char* const kWords[] = {
    "the",       "and",        "for",         "are",         "but",        "not",      "you",
    "all",       "any",        "can",         "had",         "her",        "was",      "one",
    "our",       "out",        "day",         "get",         "has",        "him",      "his",
    "how",       "man",        "new",         "now",         "old",        "see",      "two",
    "way",       "who",        "boy",         "did",         "its",        "let",      "put",
    "say",       "she",        "too",         "use",         "file",       "edit",     "view",
    "help",      "open",       "save",        "close",       "window",     "settings", "search",
    "result",    "number",     "string",      "return",      "value",      "system",   "program",
    "question",  "during",     "without",     "again",       "place",      "around",   "however",
    "home",      "small",      "found",       "thought",     "went",       "say",      "part",
    "once",      "general",    "high",        "upon",        "school",     "every",    "don't",
    "does",      "got",        "united",      "left",        "number",     "course",   "war",
    "until",     "always",     "away",        "something",   "fact",       "though",   "water",
    "less",      "public",     "put",         "think",       "almost",     "hand",     "enough",
    "far",       "took",       "head",        "yet",         "government", "system",   "better",
    "set",       "told",       "nothing",     "night",       "end",        "why",      "called",
    "didn't",    "eyes",       "find",        "going",       "look",       "asked",    "later",
    "knew",      "point",      "next",        "program",     "city",       "business", "give",
    "group",     "toward",     "young",       "days",        "let",        "room",     "president",
    "side",      "social",     "given",       "present",     "several",    "order",    "national",
    "possible",  "rather",     "second",      "face",        "per",        "among",    "form",
    "important", "often",      "things",      "looked",      "early",      "white",    "case",
    "John",      "become",     "large",       "big",         "need",       "four",     "within",
    "felt",      "along",      "children",    "saw",         "best",       "church",   "ever",
    "least",     "power",      "development", "light",       "thing",      "seemed",   "family",
    "interest",  "want",       "members",     "mind",        "country",    "area",     "others",
    "done",      "turned",     "although",    "open",        "God",        "service",  "certain",
    "kind",      "problem",    "began",       "different",   "door",       "thus",     "help",
    "sense",     "means",      "whole",       "matter",      "perhaps",    "itself",   "York",
    "times",     "law",        "human",       "line",        "above",      "name",     "example",
    "action",    "company",    "hands",       "local",       "show",       "whether",  "five",
    "history",   "gave",       "today",       "either",      "act",        "feet",     "across",
    "taken",     "past",       "quite",       "anything",    "seen",       "having",   "death",
    "week",      "experience", "body",        "word",        "half",       "really",   "field",
    "American",  "Ormix",      "Detector",    "Preferences", "Terminal",   "Document", "Export",
    "Import",    "Cancel",     "Apply",       "Options"};
constexpr int kWordCount = int(sizeof kWords / sizeof kWords[0]);

const char* const kFonts[] = {"DejaVu Sans",     "DejaVu Serif",     "DejaVu Sans Mono",
                              "Liberation Sans", "Liberation Serif", "Liberation Mono"};

// One application for the fonts, alive until the process ends. Qt's
// offscreen platform does not release its screen on exit; that is not ours
// to report.
QGuiApplication& app() {
    // QGuiApplication keeps references to argc and argv for as long as it lives, so they are
    // static like the instance and outlive it.
    static int argc = 1;
    static char name[] = "swt_corpus";
    static char* argv[] = {name, nullptr};
    // The platform has to be in the environment before the application below is built, because the
    // platform plugin is chosen at construction; a platform the caller set beforehand is kept.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen"); // fonts need no display
#if defined(__SANITIZE_ADDRESS__)
    // Leak reports are paused only around the construction, so allocations the platform keeps
    // until exit are not reported; after the first call the static already exists and nothing is
    // allocated between the two calls.
    __lsan_disable();
#endif
    static QGuiApplication instance(argc, argv);
#if defined(__SANITIZE_ADDRESS__)
    __lsan_enable();
#endif
    return instance;
}

// Values outside 0..255 would wrap when cast to uchar, so 270 would become 14; clamping gives 255
// instead.
int clamp255(int v) {
    return std::clamp(v, 0, 255);
}

// Draws words into a grey page and measures each word's ink alone.
class Page {
  public:
    // app() runs before any font or painter is used, so a QGuiApplication exists first. The QImage
    // starts with unset pixels, so background() must paint the page before anything else.
    Page(int w, int h) : image_(w, h, QImage::Format_Grayscale8) { app(); }

    // A gradient runs from level-30 on the top row to almost level+30 on the bottom row: level 200
    // on 720 rows gives 170, 200 at row 360 and 229 at row 719. Noise adds -12..+12 to each pixel
    // and uses one rng draw per pixel, so the page size changes every later draw in a shared rng.
    void background(int level, const std::string& kind, std::mt19937& rng) {
        for (int y = 0; y < image_.height(); ++y) {
            uchar* row = image_.scanLine(y);
            const int base =
                kind == "gradient" ? clamp255(level - 30 + 60 * y / image_.height()) : level;
            for (int x = 0; x < image_.width(); ++x)
                row[x] = uchar(kind == "noise" ? clamp255(base + int(rng() % 25) - 12) : base);
        }
    }

    void fill(QRect r, int level, int radius = 0) {
        QPainter p(&image_);
        p.setRenderHint(QPainter::Antialiasing, radius > 0);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(level, level, level));
        if (radius > 0)
            p.drawRoundedRect(r, radius, radius);
        else
            p.drawRect(r);
    }

    // Pixel size rather than point size keeps glyph heights independent of the screen's
    // resolution, which the size strata depend on.
    static QFont font(const char* family, int px, bool aa) {
        QFont f(family);
        f.setPixelSize(px);
        f.setStyleStrategy(aa ? QFont::PreferAntialias : QFont::NoAntialias);
        return f;
    }

    // Draws text with its baseline's left end at (x, baseline); returns its advance.
    int word(const std::string& text, int x, int baseline, const QFont& f, int fg, bool aa,
             bool in_scope, std::vector<TruthWord>& truth) {
        const QString s = QString::fromStdString(text);
        {
            QPainter p(&image_);
            p.setRenderHint(QPainter::TextAntialiasing, aa);
            p.setFont(f);
            p.setPen(QColor(fg, fg, fg));
            p.drawText(x, baseline, s);
        }
        const QFontMetrics fm(f);
        // A margin of one pixel size on each side keeps ink that falls outside the metrics' box
        // inside the mask, so it still counts in the truth box.
        const int margin = f.pixelSize();
        const QRect br = fm.boundingRect(s).adjusted(-margin, -margin, margin, margin);
        QImage mask(br.size(), QImage::Format_Grayscale8);
        mask.fill(0);
        {
            QPainter p(&mask);
            p.setRenderHint(QPainter::TextAntialiasing, aa);
            p.setFont(f);
            p.setPen(Qt::white);
            // The text origin goes to mask pixel (-br.left(), -br.top()), so mask column c is page
            // column x + br.left() + c, and mask row r is page row baseline + br.top() + r. The
            // painter's scope ends before the mask is scanned.
            p.drawText(-br.left(), -br.top(), s);
        }
        // x1 stays -1 while no mask pixel is above 64; that value marks a word with no ink.
        int x0 = INT32_MAX, y0 = INT32_MAX, x1 = -1, y1 = -1;
        for (int y = 0; y < mask.height(); ++y) {
            const uchar* row = mask.constScanLine(y);
            for (int c = 0; c < mask.width(); ++c)
                if (row[c] > 64) {
                    x0 = std::min(x0, c);
                    x1 = std::max(x1, c);
                    y0 = std::min(y0, y);
                    y1 = std::max(y1, y);
                }
        }
        // A word whose ink never passes 64 is still drawn on the page but gets no truth entry.
        if (x1 >= 0) {
            const img_rect box{x + br.left() + x0, baseline + br.top() + y0, x1 - x0 + 1,
                               y1 - y0 + 1};
            // Only boxes wholly inside the page become truth, so a word cut off at an edge is
            // drawn but not expected.
            if (box.x >= 0 && box.y >= 0 && box.x + box.width <= image_.width() &&
                box.y + box.height <= image_.height())
                truth.push_back(TruthWord{box, text, in_scope});
        }
        // The advance, not the ink width, is returned, so callers space words the way the font
        // does.
        return fm.horizontalAdvance(s);
    }

    // QImage rows can be padded to a 32-bit boundary, so pixels are copied one row at a time
    // rather than as a single block.
    GreyImage grey() const {
        GreyImage g(image_.width(), image_.height(), 0);
        for (int y = 0; y < image_.height(); ++y)
            std::copy_n(image_.constScanLine(y), image_.width(), &g.at(0, y));
        return g;
    }

  private:
    QImage image_;
};

// size() counts bytes, so the apostrophe in "don't" counts. On a 150/100 contrast page the step is
// 50, so every word there is out of scope.
bool scope(const std::string& text, int px, int fg, int bg) {
    return text.size() >= 3 && px >= 14 && std::abs(fg - bg) >= 60;
}

// Text pages draw 10..48 px, so 10..15, 16..32 and 33..48 land in the three buckets in turn.
const char* size_bucket(int px) {
    return px < 16 ? "size:10-15" : px <= 32 ? "size:16-32" : "size:33-48";
}

// Lines of random words filling a rectangle.
void paragraph(Page& page, QRect area, const QFont& f, int fg, int bg, bool aa, double line_spacing,
               double word_spacing, std::mt19937& rng, std::vector<TruthWord>& truth) {
    const QFontMetrics fm(f);
    // Both values are truncated: with a 20 px font and line spacing 1.5, step is 30.
    const int space = int(fm.horizontalAdvance(' ') * word_spacing);
    const int step = int(f.pixelSize() * line_spacing);
    // The first baseline sits one ascent below the top; lines go on while the descent still fits
    // above area.bottom(), which for a QRect is top + height - 1.
    for (int baseline = area.top() + fm.ascent(); baseline + fm.descent() <= area.bottom();
         baseline += step) {
        int x = area.left();
        for (;;) {
            // Every attempt uses one rng draw. A line ends at the first word that does not fit,
            // with no search for a shorter one; a line where even the first word is too wide stays
            // empty.
            const std::string w = kWords[rng() % kWordCount];
            if (x + fm.horizontalAdvance(QString::fromStdString(w)) > area.right()) break;
            x += page.word(w, x, baseline, f, fg, aa, scope(w, f.pixelSize(), fg, bg), truth) +
                 space;
        }
    }
}

// The font cycles with index, and polarity flips every six indices, so over twelve indices each
// family is drawn in both polarities. The rng is drawn in a fixed order: size, contrast,
// anti-aliasing, background, spacing width, line spacing, then noise and words. Reordering them
// changes every later page.
CorpusPage text_page(int index, int w, int h, std::mt19937& rng) {
    // Each pair is light value then dark value. "dark" takes the light one as background, so it
    // means dark text on a light page: c = 1 gives bg 200 and fg 60.
    static const int kContrast[3][2] = {{255, 0}, {200, 60}, {150, 100}};
    static const char* const kContrastName[3] = {"contrast:255/0", "contrast:200/60",
                                                 "contrast:150/100"};
    static const char* const kBackground[3] = {"flat", "gradient", "noise"};

    const char* family = kFonts[index % 6];
    // rng() % 39 gives 0..38, so sizes run from 10 to 48 px.
    const int px = 10 + int(rng() % 39);
    const bool dark = (index / 6) % 2 == 0;
    const int c = int(rng() % 3);
    const bool aa = rng() % 2 == 0;
    const char* bgkind = kBackground[rng() % 3];
    const bool wide = rng() % 3 == 0;
    // Nine steps of 0.1 give line spacings from 1.2 to 2.0.
    const double line_spacing = 1.2 + 0.1 * double(rng() % 9);
    const int bg = dark ? kContrast[c][0] : kContrast[c][1],
              fg = dark ? kContrast[c][1] : kContrast[c][0];

    Page page(w, h);
    page.background(bg, bgkind, rng);
    // The 1 x 1 image is a placeholder; it is replaced once the paragraph is drawn.
    CorpusPage out{"text" + std::to_string(index), {}, GreyImage(1, 1, 0), {}};
    paragraph(page, QRect(20, 20, w - 40, h - 40), Page::font(family, px, aa), fg, bg, aa,
              line_spacing, wide ? 2.5 : 1.0, rng, out.words);
    out.image = page.grey();
    out.strata = {"all",
                  "layout:text",
                  std::string("font:") + family,
                  size_bucket(px),
                  dark ? "polarity:dark" : "polarity:light",
                  kContrastName[c],
                  aa ? "aa:on" : "aa:off",
                  std::string("background:") + bgkind,
                  wide ? "spacing:wide" : "spacing:normal"};
    // "easy" needs mid sizes and dark text on a light page. It is independent of contrast,
    // anti-aliasing and background.
    if (px >= 16 && px <= 32 && dark) out.strata.push_back("easy");
    return out;
}

// A screenshot-like layout: title bar, menu, dark side panel, text cards,
// buttons and a code block.
CorpusPage ui_page(const std::string& name, int w, int h, std::mt19937& rng) {
    Page page(w, h);
    page.background(236, "flat", rng);
    std::vector<TruthWord> truth;
    // At 1920 x 1080 this gives a 45 px title bar, a 36 px menu and a 320 px side panel. Bar
    // heights, and the fonts derived from them, scale with the screen, while the other text keeps
    // fixed pixel sizes.
    const int title = h / 24, menu = h / 30, side = w / 6;
    page.fill(QRect(0, 0, w, title), 48);
    paragraph(page, QRect(12, title / 4, w / 2, title), Page::font("DejaVu Sans", title / 2, true),
              230, 48, true, 2.0, 1.0, rng, truth);
    page.fill(QRect(0, title, w, menu), 248);
    paragraph(page, QRect(12, title + menu / 6, w - 24, menu),
              Page::font("Liberation Sans", menu * 3 / 5, true), 20, 248, true, 2.0, 2.5, rng,
              truth);
    page.fill(QRect(0, title + menu, side, h), 40);
    paragraph(page, QRect(16, title + menu + 16, side - 32, h - title - menu - 32),
              Page::font("DejaVu Sans", 17, true), 220, 40, true, 2.2, 1.0, rng, truth);

    // The 72 px is three 24 px gaps: left of the first card, between the cards and right of the
    // second. At 1920 wide this gives cx 344 and cw 764, and the second card ends 24 px from the
    // right edge.
    const int cx = side + 24, cw = (w - side - 72) / 2, top = title + menu + 24;
    page.fill(QRect(cx, top, cw, h / 2), 255, 8);
    paragraph(page, QRect(cx + 16, top + 16, cw - 32, h / 2 - 32),
              Page::font("Liberation Serif", 18, true), 25, 255, true, 1.5, 1.0, rng, truth);
    page.fill(QRect(cx + cw + 24, top, cw, h / 2), 28, 4);
    // This card's monospace text is drawn without anti-aliasing, so the layout holds hard-edged
    // glyphs too.
    paragraph(page, QRect(cx + cw + 40, top + 16, cw - 32, h / 2 - 32),
              Page::font("DejaVu Sans Mono", 15, false), 190, 28, false, 1.4, 1.0, rng, truth);

    const int by = top + h / 2 + 24;
    // Buttons are 150 px wide with 20 px between them; at the smallest width of 960 the fourth
    // ends at x 844.
    for (int b = 0; b < 4; ++b) {
        const QRect r(cx + b * 170, by, 150, 40);
        page.fill(r, 205, 6);
        const std::string label = kWords[rng() % kWordCount];
        const QFont f = Page::font("DejaVu Sans", 16, true);
        const int adv = QFontMetrics(f).horizontalAdvance(QString::fromStdString(label));
        // The label is centred by its advance; the scope check repeats the 15 on 205 grey levels
        // used to draw it.
        page.word(label, r.left() + (150 - adv) / 2, by + 26, f, 15, true,
                  scope(label, 16, 15, 205), truth);
    }
    // The closing paragraph starts 24 px below the 40 px buttons.
    paragraph(page, QRect(cx, by + 64, w - cx - 24, h - by - 80),
              Page::font("DejaVu Sans", 14, true), 60, 236, true, 1.5, 1.0, rng, truth);
    // The layout mixes fonts, sizes and polarities, so it carries only the layout strata.
    return CorpusPage{name, {"all", "layout:ui"}, page.grey(), truth};
}

// A terminal-like page of small monospace text, light on dark.
CorpusPage dense_page(int w, int h, std::mt19937& rng) {
    Page page(w, h);
    page.background(18, "flat", rng);
    std::vector<TruthWord> truth;
    // With 14 px text and a step of 187 grey levels, only word length can put a word out of scope
    // here.
    paragraph(page, QRect(6, 6, w - 12, h - 12), Page::font("DejaVu Sans Mono", 14, true), 205, 18,
              true, 1.25, 1.0, rng, truth);
    return CorpusPage{"dense", {"all", "layout:dense"}, page.grey(), truth};
}

// A few headings on large flat and gradient areas.
CorpusPage sparse_page(int w, int h, std::mt19937& rng) {
    Page page(w, h);
    page.background(200, "gradient", rng);
    // The top half keeps the 170..200 gradient and the bottom half is flat 250, so headings sit on
    // both kinds of area.
    page.fill(QRect(0, h / 2, w, h / 2), 250);
    std::vector<TruthWord> truth;
    for (int k = 0; k < 6; ++k) {
        const bool upper = k < 3;
        // The upper three headings are 36, 40 and 44 px, the lower three 48, 52 and 56 px, each in
        // a different family. Their baselines lie 150 px apart, starting 80 px below the top of
        // each half.
        const int px = 36 + 4 * k;
        const QFont f = Page::font(kFonts[k], px, true);
        int x = 80 + int(rng() % 400);
        const int baseline = (upper ? 80 : h / 2 + 80) + (k % 3) * 150;
        for (int n = 0; n < 3; ++n) {
            const std::string word = kWords[rng() % kWordCount];
            // The scope check always uses 30 on 200, even for the lower half's 10 on 250. With
            // every size at least 36 px, both pairs pass, so only word length decides.
            x += page.word(word, x, baseline, f, upper ? 30 : 10, true, scope(word, px, 30, 200),
                           truth) +
                 px / 3;
        }
    }
    return CorpusPage{"sparse", {"all", "layout:sparse"}, page.grey(), truth};
}

} // namespace

std::vector<CorpusPage> swt_corpus(bool quick) {
    // Fixed seeds give the same corpus on every run with the same fonts. One rng serves all pages,
    // so each page depends on every page drawn before it.
    std::mt19937 rng(quick ? 20261214u : 9u);
    const int w = quick ? 480 : 1280, h = quick ? 270 : 720, pages = quick ? 12 : 300;
    std::vector<CorpusPage> out;
    for (int i = 0; i < pages; ++i) {
        // Indices 4, 9, 14 and so on are layout pages at least 960 x 540. That makes 2 of the 12
        // quick pages and 60 of the 300 full ones. Text pages keep their own index, so the font
        // cycle skips the layout slots.
        if (i % 5 == 4)
            out.push_back(
                ui_page("ui" + std::to_string(i), std::max(w, 960), std::max(h, 540), rng));
        else
            out.push_back(text_page(i, w, h, rng));
    }
    return out;
}

CorpusPage swt_screen(const std::string& kind, int width, int height) {
    // Each call reseeds, so the same kind and size always give the same screen. Any kind other
    // than "dense" and "sparse" gives the layout page named "ui".
    std::mt19937 rng(1920u);
    if (kind == "dense") return dense_page(width, height, rng);
    if (kind == "sparse") return sparse_page(width, height, rng);
    return ui_page("ui", width, height, rng);
}

bool swt_write_overlay(const CorpusPage& page, const std::vector<img_rect>& detections,
                       const std::string& path) {
    // Painting and saving need the Qt application, which may not exist yet when this is called
    // alone.
    app();
    const GreyImage& g = page.image;
    QImage out(g.width, g.height, QImage::Format_RGB32);
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x) {
            // Rows are read through step, the GreyImage row stride, which need not equal the
            // width.
            const int v = g.px[size_t(y) * g.step + x];
            out.setPixel(x, y, qRgb(v, v, v));
        }
    QPainter p(&out);
    p.setBrush(Qt::NoBrush);
    p.setPen(QColor(0, 200, 0));
    for (const TruthWord& t : page.words)
        p.drawRect(t.box.x, t.box.y, t.box.width - 1, t.box.height - 1);
    p.setPen(QColor(230, 0, 0));
    for (const img_rect& r : detections)
        p.drawRect(r.x, r.y, r.width - 1, r.height - 1);
    // The painter is ended before saving, so all drawing is in the image when it is written.
    p.end();
    // QImage::save picks the file format from the path's suffix and reports failure as false.
    return out.save(QString::fromStdString(path));
}
