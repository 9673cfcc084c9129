// voicenet_test_signals OUTDIR: writes the recorded signals of
// voicenet_recorded_signals.h as raw float32 files (NAME.f32), the input
// voicenet_dump reads, so the recipe records exactly what the test feeds.
#include <cstdio>
#include <string>

#include "voicenet_recorded_signals.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: voicenet_test_signals OUTDIR\n");
        return 2;
    }
    for (const auto& s : vad_test::recorded_signals()) {
        const std::string path = std::string(argv[1]) + "/" + s.first + ".f32";
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f ||
            std::fwrite(s.second.data(), sizeof(float), s.second.size(), f) != s.second.size()) {
            std::fprintf(stderr, "voicenet_test_signals: cannot write %s\n", path.c_str());
            if (f) std::fclose(f);
            return 1;
        }
        std::fclose(f);
    }
    return 0;
}
