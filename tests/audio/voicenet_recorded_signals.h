// The three signals whose per-block probabilities under the built-in
// weights are recorded in voicenet_recorded.txt: a harmonic buzz, seeded
// pink noise and a rising chirp, two seconds each at 16 kHz, on the 16-bit
// scale the network reads (samples times 32767, as the detector scales
// them). The recipe writes them out with voicenet_test_signals and records
// what voicenet_dump computes; the test recomputes them in process.
#ifndef ORMIX_TESTS_VOICENET_RECORDED_SIGNALS_H
#define ORMIX_TESTS_VOICENET_RECORDED_SIGNALS_H

#include <string>
#include <utility>
#include <vector>

#include "vad_signals.h"

namespace vad_test {

constexpr int kRecordedRate = 16000;

inline std::vector<std::pair<std::string, std::vector<float>>> recorded_signals() {
    std::vector<std::pair<std::string, std::vector<float>>> out = {
        {"buzz", buzz(kRecordedRate, 2.0)},
        {"pink", pink(kRecordedRate, 2.0, 0.05, 7)},
        {"chirp", chirp(kRecordedRate, 2.0, 100.0, 4000.0, 0.3)},
    };
    for (auto& s : out)
        for (float& x : s.second)
            x *= 32767.0f;
    return out;
}

} // namespace vad_test

#endif
