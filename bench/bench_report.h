// Best-of-N timing for the benchmark programs that print a summary of their
// own after the runs (ratios against a peer or a floor, goals).
//
// On a shared machine the best repetition is the one least disturbed by
// other load: best_of() gives a benchmark N repetitions, reported only as
// aggregates, with their minimum among them as the aggregate "min". A
// Recorder prints Google Benchmark's usual console table and keeps, for the
// summary, one time per benchmark: that of the aggregate it is asked for
// ("min", "median"), or that of the plain run when there are no repetitions.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace bench_report {

// The time a benchmark is measured by: wall clock, or the CPU time of its
// thread (which leaves out the time the thread waited for a core).
enum class Clock { Real, Cpu };

// The smallest of the repetitions' times: the "min" aggregate.
inline double best(const std::vector<double>& times) {
    return *std::min_element(times.begin(), times.end());
}

// Gives b `repetitions` repetitions reported as aggregates only, "min"
// among them, in `unit` and timed by `clock`. Returns b for further settings.
inline benchmark::internal::Benchmark* best_of(benchmark::internal::Benchmark* b, int repetitions,
                                               benchmark::TimeUnit unit, Clock clock) {
    b->Unit(unit)
        ->Repetitions(repetitions)
        ->ReportAggregatesOnly(true)
        ->ComputeStatistics("min", best);
    if (clock == Clock::Real) b->UseRealTime();
    return b;
}

class Recorder : public benchmark::ConsoleReporter {
  public:
    // Keeps the time of the runs whose aggregate is `aggregate` ("" for plain
    // runs), by `clock`, per iteration and in `unit`.
    Recorder(std::string aggregate, Clock clock, benchmark::TimeUnit unit,
             OutputOptions options = OO_Defaults)
        : ConsoleReporter(options), aggregate_(std::move(aggregate)), clock_(clock), unit_(unit) {}

    // By benchmark name, followed by "/" and its arguments when it has any.
    std::map<std::string, double> times;

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.aggregate_name != aggregate_) continue;
            const double t =
                clock_ == Clock::Real ? run.GetAdjustedRealTime() : run.GetAdjustedCPUTime();
            const std::string& args = run.run_name.args;
            times[run.run_name.function_name + (args.empty() ? "" : "/" + args)] =
                t * benchmark::GetTimeUnitMultiplier(unit_) /
                benchmark::GetTimeUnitMultiplier(run.time_unit);
        }
        ConsoleReporter::ReportRuns(runs);
    }

  private:
    std::string aggregate_;
    Clock clock_;
    benchmark::TimeUnit unit_;
};

} // namespace bench_report
