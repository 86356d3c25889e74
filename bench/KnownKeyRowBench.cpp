// KnownKeyRowBench.cpp - the cost of a fetched row as a known-key dictionary.
//
// Each fetched row becomes a known-key dictionary of the entity's adaptor-row layout, and the
// database layer then reads every key of it. This compares building such a row from the fetched
// value array and reading each key (with the layout's own key objects, as the access layer
// does) against the least any row could cost: copying the same values into a std::vector and
// reading them by index. Prints `ratio known-key-row-vs-vector-copy VALUE` (ours / baseline).
#include "control/MWControl.h"

#include "BenchRatio.h"

#include <benchmark/benchmark.h>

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

}  // namespace

int main(int argc, char** argv) {
    return bench::MWBenchmarkMain(argc, argv, "known-key-row-vs-vector-copy", "KnownKeyRow", "VectorCopy");
}
