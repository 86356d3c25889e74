// EditingContextBench.cpp - the cost of the identity registry of an editing context.
//
// Every fetched row is looked up in its editing context by global identifier, and registered
// there when it is new. This registers 100,000 objects by identifier in a fresh context and looks
// each up again, against a std::unordered_map from the same key values to the same pointers.
// Prints `ratio ec-record-lookup-vs-unordered-map VALUE` (ours / baseline).
#include "BenchObjectGraph.h"
#include "BenchRatio.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <unordered_map>

namespace {

constexpr int Count = 100000;

struct Fixture {
    Ref<bench::EmployeeDescription> description = make<bench::EmployeeDescription>();
    std::vector<Ref<MWGlobalID>> globalIDs;
    std::vector<Ref<BXObject>> objects;
    Ref<MWObjectStoreCoordinator> coordinator = make<MWObjectStoreCoordinator>();
    Fixture() {
        for (int i = 0; i < Count; ++i) {
            globalIDs.push_back(bench::employeeID(i));
            objects.push_back(description->createInstanceWithEditingContext(nullptr, globalIDs.back()));
        }
    }
};

const Fixture& fixture() {
    static const Fixture* const f = new Fixture;
    return *f;
}

void EditingContextRecordAndLookUp(benchmark::State& state) {
    const Fixture& f = fixture();
    for (auto _ : state) {
        auto context = make<MWEditingContext>();
        context->initWithParentObjectStore(f.coordinator);
        for (int i = 0; i < Count; ++i) context->recordObject(f.objects[i], f.globalIDs[i]);
        for (int i = 0; i < Count; ++i) benchmark::DoNotOptimize(context->objectForGlobalID(f.globalIDs[i]));
    }
    state.SetItemsProcessed(state.iterations() * Count);
}

void UnorderedMapInsertAndFind(benchmark::State& state) {
    const Fixture& f = fixture();
    for (auto _ : state) {
        std::unordered_map<int64_t, BXObject*> map;
        for (int i = 0; i < Count; ++i) map.emplace(i, f.objects[i].get());
        for (int i = 0; i < Count; ++i) benchmark::DoNotOptimize(map.find(i)->second);
    }
    state.SetItemsProcessed(state.iterations() * Count);
}

BENCHMARK(EditingContextRecordAndLookUp)->MinTime(0.5)->Unit(benchmark::kMillisecond);
BENCHMARK(UnorderedMapInsertAndFind)->MinTime(0.5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::MWBenchmarkMain(argc, argv, "ec-record-lookup-vs-unordered-map", "EditingContextRecordAndLookUp",
                                  "UnorderedMapInsertAndFind");
}
