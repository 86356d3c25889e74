// BenchRatio.h - runs a benchmark program and prints how ours compares with its baseline.
//
// Every benchmark program registers (at least) one benchmark for our code and one for a named
// baseline doing the same work, then calls `MWBenchmarkMain` from main. It prints Google
// Benchmark's plain-text report, then one line `ratio NAME VALUE` (our time per iteration divided
// by the baseline's; lower is better) that other tools read.
#ifndef BENCH_BENCHRATIO_H
#define BENCH_BENCHRATIO_H

#include <benchmark/benchmark.h>

#include <cstdio>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>

namespace bench {

// Keeps the time per iteration of every run it reports; plain text, so that the ratio line
// stays clean when the output is read by a program.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    RecordingReporter() : ConsoleReporter(OO_None) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) _times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    // The time of the benchmark whose name begins with `name` (options add suffixes).
    double timeOf(std::string_view name) const {
        for (const auto& [runName, time] : _times)
            if (std::string_view(runName).starts_with(name)) return time;
        return 0;
    }

private:
    std::map<std::string, double> _times;
};

// One `ratio <name> <ours / (baseline * baselineFactor)>` line (a factor compares work of
// different sizes, say a load of 8 times as much).
struct Ratio {
    const char* name;
    std::string_view ours;
    std::string_view baseline;
    double baselineFactor = 1;
};

// Runs the registered benchmarks and prints each ratio. Answers the process's exit status:
// failure when a benchmark of any ratio did not run.
inline int MWBenchmarkMain(int argc, char** argv, std::initializer_list<Ratio> ratios) {
    benchmark::Initialize(&argc, argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    int status = 0;
    for (const Ratio& ratio : ratios) {
        double oursTime = reporter.timeOf(ratio.ours);
        double baselineTime = reporter.timeOf(ratio.baseline);
        if (oursTime <= 0 || baselineTime <= 0) {
            status = 1;
            continue;
        }
        std::printf("ratio %s %.2f\n", ratio.name, oursTime / (baselineTime * ratio.baselineFactor));
    }
    return status;
}

// The same for a program with one ratio.
inline int MWBenchmarkMain(int argc, char** argv, const char* ratioName, std::string_view ours,
                           std::string_view baseline, double baselineFactor = 1) {
    return MWBenchmarkMain(argc, argv, {Ratio{ratioName, ours, baseline, baselineFactor}});
}

}  // namespace bench

#endif
