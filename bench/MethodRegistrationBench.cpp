// MethodRegistrationBench.cpp - registering many operations by name on one class.
//
// A large bundle or binding library adds thousands of operations to a class while it loads.
// This adds 100,000 operations to a fresh class and compares that with ten times the cost of
// adding 10,000: registration that grows in proportion to the operations added keeps the ratio
// near 1, one that copies its table on each addition makes it near 10. Prints
// `ratio register-100000-vs-10000-times-10 VALUE` and, per run, the bytes the registration left
// allocated (`bytes`), which should grow the same way.
#include "plinth/Plinth.h"

#include "BenchRatio.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <string>
#include <vector>

namespace {

constexpr int largeCount = 100000;
constexpr int smallCount = 10000;

// Interned once, outside the timing, so that both sides time registration only.
const std::vector<BXSelector>& selectors() {
    static const auto* const all = [] {
        auto* names = new std::vector<BXSelector>;
        for (int i = 0; i < largeCount; ++i) names->push_back(BXSelectorFromString("registered" + std::to_string(i)));
        return names;
    }();
    return *all;
}

void Register(benchmark::State& state) {
    static int classes = 0;
    const auto count = static_cast<size_t>(state.range(0));
    const std::vector<BXSelector>& names = selectors();
    size_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        BXClass* cls = BXClass::define("Registered" + std::to_string(++classes), BXObject::staticClass(),
                                       sizeof(BXObject), nullptr);
        size_t before = mallinfo2().uordblks;
        state.ResumeTiming();
        for (size_t i = 0; i < count; ++i) cls->addMethod(names[i], BXFunction([](BXObject*) { return 1; }));
        state.PauseTiming();
        bytes = mallinfo2().uordblks - before;
        state.ResumeTiming();
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
// Fixed iterations: each leaves its class and invokers behind, as registration does.
BENCHMARK(Register)->Arg(largeCount)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(Register)->Arg(smallCount)->Iterations(50)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::MWBenchmarkMain(argc, argv, "register-100000-vs-10000-times-10", "Register/100000/",
                                  "Register/10000/", 10);
}
