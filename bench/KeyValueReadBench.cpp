// KeyValueReadBench.cpp - the cost of reading a property by key.
//
// Qualifiers, sort orderings and snapshots read the properties of business objects by key. This
// compares `valueForKey` with a key string the caller holds (dispatch of the primitive, the
// accessor found in the per-thread cache, the call through the invoker) against calling the
// same accessors directly. Prints `ratio kvc-read-vs-direct-call VALUE` (ours / baseline).
#include "control/MWControl.h"

#include "BenchRatio.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

class BenchEmployee : public BXObject {
    BX_CLASS(BenchEmployee, BXObject)
    Ref<BXString> name() const { return _name; }
    Ref<BXString> title() const { return _title; }
    Ref<BXNumber> salary() const { return _salary; }
    Ref<BXString> _name = BXStr("Ada Lovelace");
    Ref<BXString> _title = BXStr("engineer");
    Ref<BXNumber> _salary = BXNumber::numberWithInt(5000);
};
BX_DEFINE_CLASS(BenchEmployee, BXObject)

struct Fixture {
    Ref<BenchEmployee> employee = make<BenchEmployee>();
    std::vector<Ref<BXString>> keys = {BXStr("name"), BXStr("title"), BXStr("salary")};
    Fixture() {
        BXClass* cls = BenchEmployee::staticClass();
        cls->addMethod("name", BXMethod(&BenchEmployee::name));
        cls->addMethod("title", BXMethod(&BenchEmployee::title));
        cls->addMethod("salary", BXMethod(&BenchEmployee::salary));
    }
};

const Fixture& fixture() {
    static const Fixture* const f = new Fixture;
    return *f;
}

void KeyValueRead(benchmark::State& state) {
    const Fixture& f = fixture();
    for (auto _ : state)
        for (const Ref<BXString>& key : f.keys) benchmark::DoNotOptimize(valueForKey(f.employee, key.get()));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(f.keys.size()));
}

void DirectCall(benchmark::State& state) {
    const Fixture& f = fixture();
    BenchEmployee* e = f.employee.get();
    for (auto _ : state) {
        benchmark::DoNotOptimize(e->name());
        benchmark::DoNotOptimize(e->title());
        benchmark::DoNotOptimize(e->salary());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(f.keys.size()));
}

BENCHMARK(KeyValueRead)->MinTime(0.3);
BENCHMARK(DirectCall)->MinTime(0.3);

}  // namespace

int main(int argc, char** argv) {
    return bench::MWBenchmarkMain(argc, argv, "kvc-read-vs-direct-call", "KeyValueRead", "DirectCall");
}
