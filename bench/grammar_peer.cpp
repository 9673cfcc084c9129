/* Peer-comparison helper for bench/grammar_vs_openfst.sh.
 *
 *   bench_grammar_peer sequences N DIR   N random command sequences
 *   bench_grammar_peer epsilon N DIR     N rules heavy with empty moves
 *
 * Writes the input as an OpenFst text acceptor to DIR/input.txt (labels are
 * token ids + 1, 0 is an empty move; the first line leaves the start
 * state), compiles the same input with our entry point three times, and
 * prints "SECONDS STATES": the best time of the call (building the Python
 * input not included) and the number of states of the result. */
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "grammar_inputs.h"
#include "om_dfa.h"

namespace {

constexpr int kRuns = 3;

bool write_sequences(const std::vector<std::vector<int>>& seqs, FILE* f) {
    uint32_t next = 2;
    std::vector<uint32_t> finals;
    for (auto& s : seqs) {
        uint32_t prev = 1;
        for (int t : s) {
            std::fprintf(f, "%u %u %d\n", prev, next, t + 1);
            prev = next++;
        }
        finals.push_back(prev);
    }
    for (uint32_t s : finals)
        std::fprintf(f, "%u\n", s);
    return true;
}

bool write_grammar(const Grammar& g, FILE* f) {
    for (size_t i = 0; i < g.move_from.size(); ++i)
        std::fprintf(f, "%u %u 0\n", g.move_from[i], g.move_to[i]);
    for (size_t i = 0; i < g.edge_from.size(); ++i)
        std::fprintf(f, "%u %u %d\n", g.edge_from[i], g.edge_to[i], g.edge_token[i] + 1);
    for (uint32_t s : g.ends)
        std::fprintf(f, "%u\n", s);
    return true;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s sequences|epsilon COUNT DIR\n", argv[0]);
        return 2;
    }
    const std::string kind = argv[1];
    const size_t count = std::strtoull(argv[2], nullptr, 10);
    const std::string path = std::string(argv[3]) + "/input.txt";
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return 1;
    std::vector<std::vector<int>> seqs;
    Grammar g;
    if (kind == "sequences") {
        seqs = random_sequences(count, 42);
        write_sequences(seqs, f);
    } else {
        g = epsilon_heavy_grammar(count, 7);
        write_grammar(g, f);
    }
    std::fclose(f);

    Py_InitializeEx(0);
    double best = 1e300;
    size_t states = 0;
    for (int run = 0; run < kRuns; ++run) {
        PyObject* in = kind == "sequences" ? sequences_to_python(seqs) : grammar_to_python(g);
        PyObject* out = kind == "sequences" ? PyDict_New() : in;
        PyThreadState* saved = PyEval_SaveThread();
        auto t0 = std::chrono::steady_clock::now();
        int ok =
            kind == "sequences" ? om_dfa_minimize_strings(in, out) : om_dfa_minimize_pyobject(in);
        double t = seconds_since(t0);
        PyEval_RestoreThread(saved);
        if (!ok) {
            std::fprintf(stderr, "compile failed\n");
            return 1;
        }
        best = std::min(best, t);
        states = result_states(out);
        if (out != in) Py_DECREF(out);
        Py_DECREF(in);
    }
    std::printf("%.6f %zu\n", best, states);
    return 0;
}
