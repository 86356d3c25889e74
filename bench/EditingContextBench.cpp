// EditingContextBench.cpp - the cost of the identity registry of an editing context.
//
// Every fetched row is looked up in its editing context by global identifier, and registered
// there when it is new. Each iteration makes a fresh container, registers 100,000 objects by
// identifier, looks each up again and lets the container go, all of it timed, on three sides:
// - an editing context;
// - a std::unordered_map from the same key values, as plain integers, to the same pointers;
// - a std::unordered_map from the same identifier objects (their own hash and equality) to the
//   same objects, owning both as the context does.
// Prints `ratio ec-record-lookup-vs-unordered-map VALUE` (context / integer map) and
// `ratio ec-record-lookup-vs-globalid-map VALUE` (context / identifier map).
#include "BenchObjectGraph.h"
#include "BenchRatio.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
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
        context = nullptr;
    }
    state.SetItemsProcessed(state.iterations() * Count);
}

void UnorderedMapInsertAndFind(benchmark::State& state) {
    const Fixture& f = fixture();
    for (auto _ : state) {
        auto map = std::make_unique<std::unordered_map<int64_t, BXObject*>>();
        for (int i = 0; i < Count; ++i) map->emplace(i, f.objects[i].get());
        for (int i = 0; i < Count; ++i) benchmark::DoNotOptimize(map->find(i)->second);
        map = nullptr;
    }
    state.SetItemsProcessed(state.iterations() * Count);
}

struct GlobalIDHash {
    size_t operator()(const Ref<MWGlobalID>& globalID) const { return globalID->hash(); }
};
struct GlobalIDEqual {
    bool operator()(const Ref<MWGlobalID>& a, const Ref<MWGlobalID>& b) const { return a == b || a->isEqual(b); }
};

void GlobalIDMapInsertAndFind(benchmark::State& state) {
    const Fixture& f = fixture();
    for (auto _ : state) {
        auto map = std::make_unique<std::unordered_map<Ref<MWGlobalID>, Ref<BXObject>, GlobalIDHash, GlobalIDEqual>>();
        for (int i = 0; i < Count; ++i) map->emplace(f.globalIDs[i], f.objects[i]);
        for (int i = 0; i < Count; ++i) benchmark::DoNotOptimize(map->find(f.globalIDs[i])->second.get());
        map = nullptr;
    }
    state.SetItemsProcessed(state.iterations() * Count);
}

BENCHMARK(EditingContextRecordAndLookUp)->MinTime(0.5)->Unit(benchmark::kMillisecond);
BENCHMARK(UnorderedMapInsertAndFind)->MinTime(0.5)->Unit(benchmark::kMillisecond);
BENCHMARK(GlobalIDMapInsertAndFind)->MinTime(0.5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::MWBenchmarkMain(
        argc, argv,
        {{"ec-record-lookup-vs-unordered-map", "EditingContextRecordAndLookUp", "UnorderedMapInsertAndFind"},
         {"ec-record-lookup-vs-globalid-map", "EditingContextRecordAndLookUp", "GlobalIDMapInsertAndFind"}});
}
