/* npy_write.cpp - the .npy writer: magic, version 1.0, a header dict padded
 * with spaces to a multiple of 64 bytes, then the raw little-endian data. */
#include "npy_write.h"

#include <cstdio>
#include <memory>

namespace {

// Builds the padded header, then writes the 10-byte preamble, the dict and the data in that order.
// A failed open or any short write returns false. The unique_ptr closes the file on every return
// path.
bool write_array(const std::string& path, const char* descr, const std::string& shape,
                 const void* data, size_t bytes) {
    std::string dict =
        std::string("{'descr': '") + descr + "', 'fortran_order': False, 'shape': " + shape + ", }";
    const size_t preamble = 10; /* magic (6), version (2), header length (2) */
    // total counts the preamble, the dict and the newline still to come. Spaces pad total up to a
    // multiple of 64; the outer % 64 adds none when it is already aligned. Example: a 70-char dict
    // gives total 81, so 47 spaces are added, and 10 + 118 = 128.
    size_t total = preamble + dict.size() + 1;
    dict.append((64 - total % 64) % 64, ' ');
    dict.push_back('\n');
    // The version 1.0 header length is a 16-bit field, stored little-endian in the last two
    // preamble bytes.
    const uint16_t len = static_cast<uint16_t>(dict.size());
    const unsigned char head[10] = {0x93,
                                    'N',
                                    'U',
                                    'M',
                                    'P',
                                    'Y',
                                    1,
                                    0,
                                    static_cast<unsigned char>(len & 0xff),
                                    static_cast<unsigned char>(len >> 8)};
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "wb"), std::fclose);
    if (!f) return false;
    if (std::fwrite(head, 1, sizeof(head), f.get()) != sizeof(head) ||
        std::fwrite(dict.data(), 1, dict.size(), f.get()) != dict.size() ||
        (bytes > 0 && std::fwrite(data, 1, bytes, f.get()) != bytes))
        return false;
    // Flushing reports a failure of the writes still buffered before the file is closed.
    return std::fflush(f.get()) == 0;
}

} // namespace

bool npy_write_f32(const std::string& path, const std::vector<float>& values, size_t rows,
                   size_t cols) {
    // With cols 0 the shape is one-dimensional, e.g. "(5,)", where the trailing comma marks a
    // one-element tuple. Otherwise it is e.g. "(5, 42)". The byte count comes from values.size(),
    // not rows * cols.
    std::string shape = cols == 0 ? "(" + std::to_string(rows) + ",)"
                                  : "(" + std::to_string(rows) + ", " + std::to_string(cols) + ")";
    return write_array(path, "<f4", shape, values.data(), values.size() * sizeof(float));
}

bool npy_write_i32(const std::string& path, const std::vector<int32_t>& values) {
    return write_array(path, "<i4", "(" + std::to_string(values.size()) + ",)", values.data(),
                       values.size() * sizeof(int32_t));
}
