// Reads the screen dump that `xwd` writes, for the cross-checks of screen
// grabs: only the kinds a 24-bit TrueColor screen gives (ZPixmap, 24 or 32
// bits per pixel, 8-bit colour masks); anything else, or a short file, gives
// a null image.
//
// The file is a header of 25 big-endian 32-bit words (its first word the
// header's size, including the window name that follows), then `ncolors`
// colour entries of 12 bytes, then the rows, each `bytes_per_line` long,
// whose pixels are in the byte order the header names.
#pragma once

#include <QByteArray>
#include <QImage>

#include <cstdint>

inline QImage xwdImage(const QByteArray& file) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(file.constData());
    const int64_t size = file.size();
    if (size < 100) return QImage();
    const auto word = [&](int64_t at) {
        return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 |
               uint32_t(bytes[at + 2]) << 8 | uint32_t(bytes[at + 3]);
    };
    const uint32_t headerSize = word(0), format = word(8), width = word(16), height = word(20),
                   byteOrder = word(28), bitsPerPixel = word(44), bytesPerLine = word(48),
                   redMask = word(56), greenMask = word(60), blueMask = word(64),
                   ncolors = word(76);
    const int64_t pixels = int64_t(headerSize) + int64_t(ncolors) * 12;
    const int64_t bytesPerPixel = bitsPerPixel / 8;
    if (format != 2 || (bitsPerPixel != 24 && bitsPerPixel != 32) || redMask != 0xff0000 ||
        greenMask != 0xff00 || blueMask != 0xff || width == 0 || width > 1 << 15 ||
        height > 1 << 15 || int64_t(bytesPerLine) < int64_t(width) * bytesPerPixel ||
        pixels + int64_t(bytesPerLine) * height > size)
        return QImage();
    QImage image(int(width), int(height), QImage::Format_RGB32);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* row = bytes + pixels + int64_t(bytesPerLine) * y;
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t* p = row + bytesPerPixel * x;
            uint32_t value = 0;
            for (int64_t i = 0; i < bytesPerPixel; ++i)
                value |= uint32_t(p[byteOrder == 0 ? i : bytesPerPixel - 1 - i]) << (8 * i);
            image.setPixel(int(x), int(y), 0xff000000u | (value & 0xffffffu));
        }
    }
    return image;
}
