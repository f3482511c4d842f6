// The benchmark programs' shared report: Google Benchmark's console report, then a few lines of ratios
// between benchmarks of the same run, which mean more than absolute times on a shared machine.
#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace mr::bench {

// CPU seconds per iteration of each benchmark by its run name; with repetitions, the median. The
// wall-clock seconds are kept too, under the run name followed by "#real" (what counts for work
// spread over threads), and each counter's value under the run name, ":" and the counter's name.
using RunSeconds = std::map<std::string, double>;

class RatioReporter : public benchmark::ConsoleReporter {
public:
    explicit RatioReporter(std::function<void(const RunSeconds&)> summary) : summary_(std::move(summary)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const std::string name = run.run_name.str();
            const double unit = benchmark::GetTimeUnitMultiplier(run.time_unit);
            const double seconds = run.GetAdjustedCPUTime() / unit;
            const double real = run.GetAdjustedRealTime() / unit;
            const auto keep = [&] {
                seconds_[name] = seconds;
                seconds_[name + "#real"] = real;
                for (const auto& [counter, value] : run.counters) seconds_[name + ":" + counter] = value;
            };
            if (run.run_type == Run::RT_Iteration && !medians_.count(name)) keep();
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                keep();
                medians_.insert(name);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        summary_(seconds_);
    }

private:
    std::function<void(const RunSeconds&)> summary_;
    RunSeconds seconds_;
    std::set<std::string> medians_;
};

// The seconds of one run, or 0 when it did not run (filtered out on the command line).
inline double seconds_of(const RunSeconds& runs, const std::string& name) {
    const auto it = runs.find(name);
    return it == runs.end() ? 0.0 : it->second;
}

// A benchmark program's main: runs the benchmarks, then prints the summary.
inline int run_benchmarks(int argc, char** argv, std::function<void(const RunSeconds&)> summary) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter(std::move(summary));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

}  // namespace mr::bench
