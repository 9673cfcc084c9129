// Reads the 16-bit mono PCM WAV fixtures made by make_fixtures.sh into
// float samples in [-1, 1).
#ifndef ORMIX_TESTS_VAD_WAV_H
#define ORMIX_TESTS_VAD_WAV_H

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vad_test {

// The fixture directory the CTest set-up step filled.
inline std::string fixture(const std::string& name) {
    const char* dir = getenv("ORMIX_VAD_FIXTURES");
    return std::string(dir ? dir : ".") + "/" + name;
}

// Empty when the file is missing or not 16-bit mono PCM.
inline std::vector<float> read_wav(const std::string& path, uint32_t* rate) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)),
                                 std::istreambuf_iterator<char>());
    auto u32 = [&](size_t at) {
        uint32_t v;
        memcpy(&v, &b[at], 4);
        return v;
    };
    auto u16 = [&](size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); };
    if (b.size() < 12 || memcmp(&b[0], "RIFF", 4) || memcmp(&b[8], "WAVE", 4)) return {};
    bool pcm16 = false;
    for (size_t at = 12; at + 8 <= b.size();) {
        const uint32_t size = u32(at + 4);
        const size_t body = at + 8;
        if (size > b.size() - body) return {};
        if (!memcmp(&b[at], "fmt ", 4) && size >= 16) {
            pcm16 = u16(body) == 1 && u16(body + 2) == 1 && u16(body + 14) == 16;
            *rate = u32(body + 4);
        } else if (!memcmp(&b[at], "data", 4) && pcm16) {
            std::vector<float> x(size / 2);
            for (size_t i = 0; i < x.size(); i++)
                x[i] = static_cast<int16_t>(u16(body + 2 * i)) / 32768.0f;
            return x;
        }
        at = body + size + (size & 1);
    }
    return {};
}

} // namespace vad_test

#endif
