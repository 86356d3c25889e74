// FaultFireBench.cpp - the cost of firing to-one faults whose data is at hand.
//
// Fires 100,000 faults registered in an editing context whose coordinator's store keeps the rows
// in memory (each fire: the handler, the context and the coordinator reach the store, which
// fills the object), against filling the same number of objects directly from the same values.
// Prints `ratio fault-fire-vs-direct-init VALUE` (ours / baseline).
#include "BenchObjectGraph.h"
#include "BenchRatio.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int Count = 100000;

struct Fixture {
    Ref<bench::EmployeeDescription> description = make<bench::EmployeeDescription>();
    Ref<bench::EmployeeStore> store = make<bench::EmployeeStore>(Count);
    Ref<MWObjectStoreCoordinator> coordinator = make<MWObjectStoreCoordinator>();
    std::vector<Ref<MWGlobalID>> globalIDs;
    Fixture() {
        coordinator->addCooperatingObjectStore(store);
        for (int i = 0; i < Count; ++i) globalIDs.push_back(bench::employeeID(i));
    }
};

Fixture& fixture() {
    static Fixture* const f = new Fixture;
    return *f;
}

void FireFaults(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        state.PauseTiming();
        auto context = make<MWEditingContext>();
        context->initWithParentObjectStore(f.coordinator);
        std::vector<Ref<BXObject>> faults;
        faults.reserve(Count);
        for (int i = 0; i < Count; ++i) {
            Ref<BXObject> object = f.description->createInstanceWithEditingContext(context, f.globalIDs[i]);
            MWFault::makeObjectIntoFault(object, make<MWGlobalIDFaultHandler>()->initWithGlobalID(f.globalIDs[i], context));
            context->recordObject(object, f.globalIDs[i]);
            faults.push_back(std::move(object));
        }
        state.ResumeTiming();
        for (const Ref<BXObject>& fault : faults) MWFault::fire(fault);
        state.PauseTiming();
        faults.clear();
        context = nullptr;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * Count);
}

void InitializeDirectly(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<Ref<BXObject>> objects;
        objects.reserve(Count);
        for (int i = 0; i < Count; ++i) objects.push_back(f.description->createInstanceWithEditingContext(nullptr, f.globalIDs[i]));
        state.ResumeTiming();
        for (int i = 0; i < Count; ++i) f.store->fill(objects[i], i);
        state.PauseTiming();
        objects.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * Count);
}

BENCHMARK(FireFaults)->MinTime(0.5)->Unit(benchmark::kMillisecond);
BENCHMARK(InitializeDirectly)->MinTime(0.5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::MWBenchmarkMain(argc, argv, "fault-fire-vs-direct-init", "FireFaults", "InitializeDirectly");
}
