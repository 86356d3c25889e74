// BXDictionaryBench.cpp - looking up string keys in a dictionary by std::string_view.
//
// Rows, snapshots and model property lists are dictionaries keyed by names, and the access layer
// looks names up with text it already has (a std::string_view), without making a string. This
// compares BXDictionary::objectForKey(std::string_view) over a row-sized dictionary of column
// names with the standard library's best equivalent: a std::unordered_map<std::string, ...> with
// a transparent hash, so that it too is searched with the view and makes no string. Prints
// `ratio dictionary-lookup-vs-unordered_map VALUE` (ours / baseline).
#include "plinth/Plinth.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

struct TransparentHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>()(s); }
};

using Baseline = std::unordered_map<std::string, Ref<BXObject>, TransparentHash, std::equal_to<>>;

struct Table {
    std::vector<std::string> keys;
    Ref<BXMutableDictionary> dictionary = make<BXMutableDictionary>();
    Baseline baseline;

    Table() {
        // Column and attribute names of a wide row, short and long (beyond the small-string size).
        const char* names[] = {"ID", "NAME", "FIRST_NAME", "LAST_NAME", "DEPT_ID", "MANAGER_ID", "HIRE_DATE",
                               "SALARY", "COMMISSION_PCT", "EMAIL", "PHONE_NUMBER", "JOB_ID", "LOCATION_ID",
                               "STREET_ADDRESS", "POSTAL_CODE", "CITY", "STATE_PROVINCE", "COUNTRY_ID",
                               "employeeIdentifier", "departmentName", "lastModificationTimestamp", "isActive",
                               "accountBalance", "preferredContactMethod"};
        for (const char* name : names) {
            keys.emplace_back(name);
            Ref<BXObject> value = BXStr(name);
            dictionary->setObject(value, std::string_view(name));
            baseline.emplace(name, value);
        }
    }
};

const Table& table() {
    static const Table* const t = new Table;
    return *t;
}

void DictionaryLookup(benchmark::State& state) {
    const Table& t = table();
    for (auto _ : state)
        for (const std::string& key : t.keys) benchmark::DoNotOptimize(t.dictionary->objectForKey(std::string_view(key)));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(t.keys.size()));
}

void UnorderedMapLookup(benchmark::State& state) {
    const Table& t = table();
    for (auto _ : state)
        for (const std::string& key : t.keys) {
            auto it = t.baseline.find(std::string_view(key));
            benchmark::DoNotOptimize(it == t.baseline.end() ? nullptr : it->second.get());
        }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(t.keys.size()));
}

BENCHMARK(DictionaryLookup)->MinTime(0.3);
BENCHMARK(UnorderedMapLookup)->MinTime(0.3);

// Keeps the time per iteration of every run it reports; plain text, so that the ratio line
// stays clean when the output is read by a program.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    RecordingReporter() : ConsoleReporter(OO_None) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    // The time of the benchmark whose name begins with `name` (options add suffixes).
    double timeOf(std::string_view name) const {
        for (const auto& [runName, time] : times)
            if (std::string_view(runName).starts_with(name)) return time;
        return 0;
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    double ours = reporter.timeOf("DictionaryLookup");
    double baseline = reporter.timeOf("UnorderedMapLookup");
    if (ours <= 0 || baseline <= 0) return 1;
    std::printf("ratio dictionary-lookup-vs-unordered_map %.2f\n", ours / baseline);
    return 0;
}
