// KnownKeyRowBench.cpp - the cost of a fetched row as a known-key dictionary.
//
// Each fetched row becomes a known-key dictionary of the entity's adaptor-row layout, and the
// database layer then reads every key of it. This compares building such a row from the fetched
// value array and reading each key (with the layout's own key objects, as the access layer
// does) against the least any row could cost: copying the same values into a std::vector and
// reading them by index. Prints `ratio known-key-row-vs-vector-copy VALUE` (ours / baseline).
#include "control/MWControl.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

using internal::MWKnownKeyDictionaryInitializer;
using internal::MWMutableKnownKeyDictionary;

struct Fetch {
    Ref<MWKnownKeyDictionaryInitializer> layout = MWMutableKnownKeyDictionary::initializerFromKeyArray(
        BXArray::arrayWithStrings({"DEPT_ID", "HIRE_DATE", "ID", "MANAGER_ID", "NAME", "SALARY"}));
    std::vector<Ref<BXObject>> values = {BXNumber::numberWithInt(3),  BXStr("2024-05-01"), BXNumber::numberWithInt(7),
                                         BXNumber::numberWithInt(12), BXStr("Ada"),        BXNumber::numberWithDouble(1234.5)};
};

const Fetch& fetch() {
    static const Fetch* const f = new Fetch;
    return *f;
}

void KnownKeyRow(benchmark::State& state) {
    const Fetch& f = fetch();
    for (auto _ : state) {
        Ref<MWMutableKnownKeyDictionary> row = MWMutableKnownKeyDictionary::newWithInitializer(f.layout, f.values);
        for (const auto& key : f.layout->keys()) benchmark::DoNotOptimize(row->objectForKey(key.get()));
    }
}

void VectorCopy(benchmark::State& state) {
    const Fetch& f = fetch();
    for (auto _ : state) {
        std::vector<Ref<BXObject>> row(f.values.begin(), f.values.end());
        for (size_t i = 0; i < row.size(); ++i) benchmark::DoNotOptimize(row[i].get());
    }
}

BENCHMARK(KnownKeyRow);
BENCHMARK(VectorCopy);

// Keeps the time per iteration of every run it reports; plain text, so that the ratio line
// stays clean when the output is read by a program.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    RecordingReporter() : ConsoleReporter(OO_None) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    double ours = reporter.times["KnownKeyRow"];
    double baseline = reporter.times["VectorCopy"];
    if (ours <= 0 || baseline <= 0) return 1;
    std::printf("ratio known-key-row-vs-vector-copy %.2f\n", ours / baseline);
    return 0;
}
