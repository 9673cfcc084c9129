// Writes the seed inputs of the text detector's fuzz target (the format is
// described in fuzz_swt_detect.cpp) into the directory given as argument:
// a few words rendered with Qt in both polarities (one of them with an
// explicit parameter block, one asking for lines instead of words, one on
// two lines), a blank image and a one-pixel image.
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "swt_config.h"

namespace {

struct Seed {
    const char* name;
    int width, height;
    const char* text; // nullptr: a blank page; lines split at '\n'
    int pixel_size;
    int ink, paper;
    const swt_config* block; // nullptr: the defaults
};

std::vector<uint8_t> render(const Seed& s) {
    QImage page(s.width, s.height, QImage::Format_Grayscale8);
    page.fill(QColor(s.paper, s.paper, s.paper));
    if (s.text) {
        QPainter painter(&page);
        QFont font("DejaVu Sans");
        font.setPixelSize(s.pixel_size);
        painter.setFont(font);
        painter.setPen(QColor(s.ink, s.ink, s.ink));
        painter.drawText(page.rect(), Qt::AlignCenter, QString::fromUtf8(s.text));
    }
    std::vector<uint8_t> bytes = {uint8_t(s.width - 1), uint8_t(s.height - 1),
                                  uint8_t(s.block ? 1 : 0)};
    if (s.block) {
        const uint8_t* b = reinterpret_cast<const uint8_t*>(s.block);
        bytes.insert(bytes.end(), b, b + sizeof *s.block);
    }
    const int step = (s.width + 3) & ~3;
    for (int y = 0; y < s.height; ++y) {
        const uchar* row = page.constScanLine(y);
        bytes.insert(bytes.end(), row, row + s.width);
        bytes.insert(bytes.end(), size_t(step - s.width), 0);
    }
    return bytes;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    swt_config lines = swt_default_config;
    lines.split_words = 0;
    const Seed seeds[] = {
        {"dark_words", 160, 36, "Open file", 18, 0, 255, nullptr},
        {"light_words", 160, 36, "Settings", 18, 240, 30, &swt_default_config},
        {"lines_only", 200, 40, "the window", 20, 20, 220, &lines},
        {"two_lines", 192, 72, "Save as\nthe program", 20, 40, 230, nullptr},
        {"blank", 64, 64, nullptr, 0, 0, 255, nullptr},
        {"one_pixel", 1, 1, nullptr, 0, 0, 128, nullptr},
    };
    for (const Seed& s : seeds) {
        const std::vector<uint8_t> bytes = render(s);
        const std::string path = std::string(argv[1]) + "/" + s.name;
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() ||
            std::fclose(f) != 0) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
