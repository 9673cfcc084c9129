/* Throughput of the grammar compiler's entry points, reported as result
 * states per second and input transitions per second:
 *   Sequences/N     om_dfa_minimize_strings on N random command sequences
 *   EpsilonHeavy/N  om_dfa_minimize_pyobject on N nested optional and
 *                   alternative rules joined by empty moves
 *   NthFromStart/n  the known worst case of minimising by double reversal:
 *                   "the (n+1)-th token is a" has n + 2 states, but the
 *                   first pass determinises its reversal into 2^(n+1)
 * Building the Python input and dropping the output are not timed. One
 * untimed call first fills the arena's chunk pool, as in an application
 * that compiles again and again. */
#include <benchmark/benchmark.h>

#include "grammar_inputs.h"
#include "om_dfa.h"

namespace {

class Lock {
  public:
    Lock() : s_(PyGILState_Ensure()) {}
    ~Lock() { PyGILState_Release(s_); }

  private:
    PyGILState_STATE s_;
};

void report(benchmark::State& state, size_t states, size_t transitions) {
    state.counters["result_states"] = double(states);
    state.counters["states/s"] = benchmark::Counter(double(states) * double(state.iterations()),
                                                    benchmark::Counter::kIsRate);
    state.counters["transitions/s"] = benchmark::Counter(
        double(transitions) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void Sequences(benchmark::State& state) {
    auto seqs = random_sequences(size_t(state.range(0)), 42);
    size_t transitions = 0;
    for (auto& s : seqs)
        transitions += s.size();
    PyObject* lists;
    {
        Lock lock;
        lists = sequences_to_python(seqs);
    }
    auto compile = [&](size_t* states) {
        PyObject* out;
        {
            Lock lock;
            out = PyDict_New();
        }
        int ok = om_dfa_minimize_strings(lists, out);
        Lock lock;
        *states = result_states(out);
        Py_DECREF(out);
        return ok;
    };
    size_t states = 0;
    compile(&states);
    for (auto _ : state) {
        PyObject* out;
        {
            Lock lock;
            out = PyDict_New();
        }
        if (!om_dfa_minimize_strings(lists, out)) state.SkipWithError("compile failed");
        state.PauseTiming();
        {
            Lock lock;
            states = result_states(out);
            Py_DECREF(out);
        }
        state.ResumeTiming();
    }
    report(state, states, transitions);
    Lock lock;
    Py_DECREF(lists);
}

void compile_dicts(benchmark::State& state, const Grammar& g) {
    size_t states = 0;
    {
        Lock lock;
        PyObject* dict = grammar_to_python(g);
        om_dfa_minimize_pyobject(dict);
        Py_DECREF(dict);
    }
    for (auto _ : state) {
        state.PauseTiming();
        PyObject* dict;
        {
            Lock lock;
            dict = grammar_to_python(g);
        }
        state.ResumeTiming();
        if (!om_dfa_minimize_pyobject(dict)) state.SkipWithError("compile failed");
        state.PauseTiming();
        {
            Lock lock;
            states = result_states(dict);
            Py_DECREF(dict);
        }
        state.ResumeTiming();
    }
    report(state, states, g.edge_from.size() + g.move_from.size());
}

void EpsilonHeavy(benchmark::State& state) {
    compile_dicts(state, epsilon_heavy_grammar(size_t(state.range(0)), 7));
}

void NthFromStart(benchmark::State& state) {
    uint32_t n = uint32_t(state.range(0));
    Grammar g;
    g.states = n + 2;
    for (uint32_t s = 0; s <= n + 1; ++s) {
        for (int t = 0; t < 2; ++t) {
            if (s == n && t == 1) continue;
            g.edge_from.push_back(s);
            g.edge_to.push_back(s <= n ? s + 1 : s);
            g.edge_token.push_back(t);
        }
    }
    g.ends.push_back(n + 1);
    compile_dicts(state, g);
}

BENCHMARK(Sequences)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(EpsilonHeavy)->RangeMultiplier(10)->Range(100, 100000)->Unit(benchmark::kMillisecond);
BENCHMARK(NthFromStart)->DenseRange(10, 16, 2)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    Py_InitializeEx(0);
    PyEval_SaveThread();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
