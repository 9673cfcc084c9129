/*
 * Reads the whole file into bytes, then copies every whole float out in host byte order; a
 * trailing partial float is dropped.
 */
#include "raw_samples.h"

#include <cstring>
#include <fstream>
#include <iterator>

bool read_raw_samples(const std::string& path, std::vector<float>* samples) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    samples->resize(bytes.size() / sizeof(float));
    std::memcpy(samples->data(), bytes.data(), samples->size() * sizeof(float));
    return true;
}
